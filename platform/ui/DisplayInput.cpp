/*
 * Turns one event from the browser into a call on the app's views, mostly through the test
 * drivers. apply() chooses a handler by the event's type. The handler looks up its target in the
 * shared tree by number, or for keystrokes takes the key window's first responder, and answers
 * with a Status. Nothing is thrown or logged here: a target that is missing or of the wrong kind
 * becomes an error with a readable reason. After the handler, apply() brings the interface
 * orientation in line with the device. The orientation last settled on is the one piece of state
 * kept between events.
 */
#include "platform/ui/DisplayInput.h"

#include <unicode/utf16.h>

#include "platform/ui/AlertController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TestDrivers.h"
#include "platform/ui/TextViewDrivers.h"
#include "platform/ui/Utf16.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace orvo {

namespace {

// Refusals made here all carry code 1, so only the description tells one from another.
Status refused(std::string reason) {
    return Error{kDisplayInputErrorDomain, 1, {{kLocalizedDescriptionKey, std::move(reason)}}};
}

// A missing member and one that is not text both read as the empty string. An event without "type"
// therefore ends as an unknown event, and a tap without "part" as a plain tap.
std::string textOf(const Value& event, const char* key) {
    const auto* member = event.find(key);
    return member && member->text() ? *member->text() : std::string();
}

// An empty result is kept apart from 0, because 0 is a valid scroll offset or size.
std::optional<double> numberOf(const Value& event, const char* key) {
    const auto* member = event.find(key);
    return member ? member->asReal() : std::nullopt;
}

std::optional<Orientation> orientationNamed(const std::string& name) {
    if (name == "portrait") {
        return Orientation::portrait;
    }
    if (name == "portraitUpsideDown") {
        return Orientation::portraitUpsideDown;
    }
    if (name == "landscapeLeft") {
        return Orientation::landscapeLeft;
    }
    if (name == "landscapeRight") {
        return Orientation::landscapeRight;
    }
    return std::nullopt;
}

// Asks the table for the cell of each row in turn and compares addresses, so the cost grows with
// the number of rows. A cell that the table returns for no row gives no index path.
std::optional<IndexPath> indexPathOf(TableView& table, const TableViewCell& cell) {
    for (std::size_t section = 0; section < table.numberOfSections(); ++section) {
        for (std::size_t row = 0; row < table.numberOfRows(section); ++row) {
            if (table.cellForRow({section, row}).get() == &cell) {
                return IndexPath{section, row};
            }
        }
    }
    return std::nullopt;
}

// The search starts at the superview, so the view itself never matches, and the nearest ancestor
// of the type wins.
template <class T>
T* ancestorOf(View& view) {
    for (View* up = view.superview(); up; up = up->superview()) {
        if (auto* found = dynamic_cast<T*>(up)) {
            return found;
        }
    }
    return nullptr;
}

// The delete key in a field: the selection, or the code point before the caret.
Status deleteBackwardInField(TextField& field) {
    TextRange range = field.selectedRange();
    if (range.length == 0) {
        // The macro below steps back before it reads, so it needs at least one code unit in front
        // of the caret.
        if (range.location == 0) {
            return refused("nothing before the caret");
        }
        std::size_t start = range.location;
        // Moves start back by one code point, which may be two UTF-16 units. With the caret at 3
        // after "a" and an emoji stored as a surrogate pair, start becomes 1 and the range {1, 2},
        // so the pair goes as a whole.
        U16_BACK_1(field.text().data(), 0, start);
        range = TextRange{start, range.location - start};
    }
    return driver::replace(range, u"");
}

}  // namespace

Status DisplayInput::apply(const Value& event) {
    const std::string type = textOf(event, "type");
    Status status;
    if (type == "tap") {
        status = tap(event);
    } else if (type == "item") {
        const auto* id = event.find("id");
        auto item = id ? tree_.itemWithId(id->asInteger().value_or(0)) : nullptr;
        status = item ? driver::tap(*item) : refused("no such bar button item");
    } else if (type == "back") {
        status = back(event);
    } else if (type == "alertAction") {
        status = alertAction(event);
    } else if (type == "text" || type == "deleteBackward" || type == "return") {
        status = keys(type, event);
    } else if (type == "rotate") {
        status = rotate(event);
    } else if (type == "scroll") {
        status = scroll(event);
    } else if (type == "webContentSize") {
        status = webContentSize(event);
    } else {
        status = refused("unknown event \"" + type + "\"");
    }
    // Runs after refused events too. A rotate event turns only the device, and a tap may have
    // brought up a screen that allows other orientations; both reach the interface here.
    settleOrientation();
    return status;
}

std::shared_ptr<View> DisplayInput::viewNamed(const Value& event, const char* key) const {
    const auto* id = event.find(key);
    return id ? tree_.viewWithId(id->asInteger().value_or(0)) : nullptr;
}

// Walks from the touched view towards the root and taps the first one that accepts it. A button
// inside a table cell thus wins over the cell, while a text view that is not editable is passed
// over and the cell around it gets the tap.
Status DisplayInput::tap(const Value& event) {
    auto view = viewNamed(event);
    if (!view) {
        return refused("no such view");
    }
    const std::string part = textOf(event, "part");
    for (View* target = view.get(); target; target = target->superview()) {
        if (dynamic_cast<Control*>(target) || dynamic_cast<TableViewCell*>(target) ||
            (dynamic_cast<TextView*>(target) && static_cast<TextView*>(target)->isEditable())) {
            return tapView(*target, part);
        }
    }
    // Names the view that was touched, not the last ancestor tried.
    return refused(view->className() + " takes no taps");
}

// Tries the kinds that have a driver of their own first and leaves the rest to the general tap. A
// part that the kind does not know is ignored.
Status DisplayInput::tapView(View& view, const std::string& part) {
    auto keep = view.shared_from_this();  // an action may release the view
    if (auto* field = dynamic_cast<TextField*>(&view)) {
        return part == "clear" ? driver::tapClear(*field) : driver::focus(*field);
    }
    if (auto* textView = dynamic_cast<TextView*>(&view)) {
        return driver::focus(*textView);
    }
    if (auto* button = dynamic_cast<Button*>(&view)) {
        // Only a button directly inside the alert counts. It is matched by identity to get the
        // index the driver wants; without a match it is tapped like any other control.
        if (auto* alert = dynamic_cast<AlertView*>(button->superview())) {
            for (std::int64_t i = 0; i < alert->numberOfButtons(); ++i) {
                if (alert->buttonAtIndex(i).get() == button) {
                    return driver::tapButton(*alert, i);
                }
            }
        }
    }
    if (auto* cell = dynamic_cast<TableViewCell*>(&view)) {
        auto* table = ancestorOf<TableView>(*cell);
        auto indexPath = table ? indexPathOf(*table, *cell) : std::nullopt;
        if (!indexPath) {
            return refused("the cell is not a row of a table");
        }
        return part == "accessory" ? driver::tapAccessory(*table, *indexPath)
                                   : driver::tapRow(*table, *indexPath);
    }
    return driver::tap(view);
}

Status DisplayInput::back(const Value& event) {
    const auto* id = event.find("navigation");
    // A missing id, an unknown one and a controller of another class all end as null here.
    auto navigation = std::dynamic_pointer_cast<NavigationController>(
        id ? tree_.controllerWithId(id->asInteger().value_or(0)) : nullptr);
    if (!navigation) {
        return refused("no such navigation stack");
    }
    // The size is tested before the top controller is used, so the stack holds at least two
    // screens when its item is read.
    if (navigation->isNavigationBarHidden() || navigation->viewControllers().size() < 2 ||
        navigation->topViewController()->navigationItem().hidesBackButton()) {
        return refused("the navigation bar shows no back button");
    }
    return navigation->pop(true);
}

Status DisplayInput::alertAction(const Value& event) {
    const auto* id = event.find("id");
    auto alert = std::dynamic_pointer_cast<AlertController>(
        id ? tree_.controllerWithId(id->asInteger().value_or(0)) : nullptr);
    const auto* index = event.find("index");
    // A negative index must be refused before the cast below, which would turn -1 into the largest
    // std::size_t.
    if (!alert || !index || !index->asInteger() || *index->asInteger() < 0) {
        return refused("no such alert action");
    }
    return alert->choose(static_cast<std::size_t>(*index->asInteger()));
}

// What has focus decides the meaning of a key: return types a line break in a text view but
// presses the return key in a text field.
Status DisplayInput::keys(const std::string& type, const Value& event) {
    auto window = Application::shared().keyWindow();
    auto responder = window ? window->firstResponder() : nullptr;
    if (dynamic_cast<TextView*>(responder.get())) {
        if (type == "deleteBackward") {
            return driver::deleteBackward();
        }
        return driver::typeText(type == "return" ? u"\n" : toUtf16(textOf(event, "text")));
    }
    if (auto* field = dynamic_cast<TextField*>(responder.get())) {
        if (type == "deleteBackward") {
            return deleteBackwardInField(*field);
        }
        if (type == "return") {
            return driver::pressReturn();
        }
        return driver::type(toUtf16(textOf(event, "text")));
    }
    return refused("no field has focus");
}

Status DisplayInput::rotate(const Value& event) {
    auto orientation = orientationNamed(textOf(event, "orientation"));
    if (!orientation) {
        return refused("no such orientation");
    }
    driver::rotate(*orientation);
    return {};
}

void DisplayInput::settleOrientation() {
    const Orientation device = Device::current().orientation();
    auto window = Application::shared().keyWindow();
    auto top = window ? window->topmostViewController() : nullptr;
    // The mask has one bit per orientation, at the position of its enum value: value 3 is tested
    // with 1u << 3, which is 8. An unknown device orientation is ruled out before the shift.
    const bool allowed = device != Orientation::unknown && top &&
                         (top->supportedInterfaceOrientations() & (1u << static_cast<int>(device)));
    if (allowed) {
        interfaceOrientation_ = device;
    }
    // Applied even when the device's orientation was not allowed. The earlier orientation is then
    // set again, which keeps status bar and screen in step with the field.
    Application::shared().setStatusBarOrientation(interfaceOrientation_);
    Screen::main().turnTo(interfaceOrientation_);
}

// Only the vertical offset comes from the event; the horizontal one is kept as it is.
Status DisplayInput::scroll(const Value& event) {
    auto view = viewNamed(event);
    const auto y = numberOf(event, "y");
    if (!view || !y) {
        return refused("no such scrolling view");
    }
    if (auto* table = dynamic_cast<TableView*>(view.get())) {
        table->setContentOffset(Point{table->contentOffset().x, *y}, false);
    } else if (auto* scrollView = dynamic_cast<ScrollView*>(view.get())) {
        scrollView->setContentOffset(Point{scrollView->contentOffset().x, *y});
    } else {
        return refused(view->className() + " does not scroll");
    }
    return {};
}

Status DisplayInput::webContentSize(const Value& event) {
    auto* web = dynamic_cast<WebView*>(viewNamed(event).get());
    const auto width = numberOf(event, "width");
    const auto height = numberOf(event, "height");
    if (!web || !width || !height || *width < 0 || *height < 0) {
        return refused("no such web view");
    }
    const Size measured{*width, *height};
    // The browser may report the same size again, and then the scroll view is left untouched.
    if (web->scrollView()->contentSize() != measured) {
        web->scrollView()->setContentSize(measured);
    }
    return {};
}

}  // namespace orvo
