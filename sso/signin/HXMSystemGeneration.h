// HXMIsRunningOnModernMobileSystem: whether the library's system information (the default
// factory's systemInfo) reports the modern generation of the system; false without a factory.
// The dialog families pick their modern or legacy variant by it. Main thread only.
#pragma once

bool HXMIsRunningOnModernMobileSystem();
