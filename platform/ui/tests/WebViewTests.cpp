// The headless web view: loads asked of the delegate, measured, then finished; links decided by
// the delegate; scripts without an engine; the content size as others set it; and the text that
// a page shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/DrawContext.h"
#include "platform/ui/HtmlText.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/WebView.h"
#include "platform/ui/tests/UiTestFixture.h"

namespace orvo {
namespace {

// Answers each navigation with the policy set at that moment and keeps the action it was asked
// about. When a load finishes it notes the content height right then, which shows whether the page
// had been measured before the delegate was told.
class RecordingDelegate : public WebViewNavigationDelegate {
public:
    NavigationPolicy decidePolicyForNavigation(WebView&, const NavigationAction& action) override {
        asked.push_back(action);
        return policy;
    }
    void didFinishNavigation(WebView& webView) override {
        finishedWithHeight.push_back(webView.scrollView()->contentSize().height);
    }

    // Tests change this between navigations to switch from allowing to cancelling.
    NavigationPolicy policy = NavigationPolicy::allow;
    std::vector<NavigationAction> asked;
    std::vector<double> finishedWithHeight;
};

class WebViewTest : public testing::UiTest {
protected:
    std::shared_ptr<WebView> web_ = WebView::make(Rect::make(0, 0, 300, 100));
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
    void SetUp() override {
        // This override replaces the base fixture's, so it has to call it to get the virtual clock
        // and the key window.
        UiTest::SetUp();
        web_->setNavigationDelegate(delegate_);
    }
};

TEST_F(WebViewTest, ALoadIsAskedForThenMeasuredAndFinishedOnALaterTurn) {
    web_->loadHTMLString("<p>One</p><p>Two</p>", std::nullopt);
    // The delegate is asked inside the load call itself; measuring and finishing wait for the run
    // loop, hence the empty list before settling.
    ASSERT_EQ(delegate_->asked.size(), 1u);
    EXPECT_EQ(delegate_->asked[0].type, NavigationType::other);
    EXPECT_TRUE(web_->isLoading());
    EXPECT_TRUE(delegate_->finishedWithHeight.empty());
    settle();
    // An empty text measures one line high in the default font, which gives the line height for
    // the expected sum: two one-line paragraphs plus the margin above and below.
    const double line = TextMeasurer::sizeOf(u"", Font{}).height;
    ASSERT_EQ(delegate_->finishedWithHeight.size(), 1u);
    // The size is in place when the delegate hears of the end.
    EXPECT_DOUBLE_EQ(delegate_->finishedWithHeight[0], 2 * line + 2 * HtmlText::kPageMargin);
    EXPECT_DOUBLE_EQ(web_->scrollView()->contentSize().width, 300);
    EXPECT_FALSE(web_->isLoading());
    EXPECT_FALSE(web_->baseURL().has_value());
}

TEST_F(WebViewTest, ACancelledLoadKeepsThePageAndALaterLoadReplacesAnUnfinishedOne) {
    web_->loadHTMLString("<p>first</p>", std::nullopt);
    // Starts before the first load has had its turn. An empty page is 0 high, without margins, so
    // the single 0 recorded shows that the first page never finished.
    web_->loadHTMLString("", std::nullopt);
    settle();
    EXPECT_EQ(delegate_->finishedWithHeight, std::vector<double>{0});  // only the last finished
    delegate_->policy = NavigationPolicy::cancel;
    web_->loadHTMLString("<p>refused</p>", std::nullopt);
    settle();
    // The cancelled load leaves the empty page from before in place and reports no end.
    EXPECT_EQ(web_->html(), "");
    EXPECT_EQ(delegate_->finishedWithHeight.size(), 1u);
}

TEST_F(WebViewTest, ALinkIsFollowedOnlyWhenTheDelegateAllowsIt) {
    web_->loadHTMLString("<a href='https://example.org/'>x</a>", std::nullopt);
    settle();
    // Kept from the view itself, so the check after the refusal does not depend on what address a
    // page loaded from a string has.
    const std::string page = web_->url();
    delegate_->policy = NavigationPolicy::cancel;
    EXPECT_EQ(web_->activateLink("https://example.org/"), NavigationPolicy::cancel);
    EXPECT_EQ(web_->url(), page);
    EXPECT_EQ(delegate_->asked.back().type, NavigationType::linkActivated);
    EXPECT_EQ(delegate_->asked.back().url, "https://example.org/");
    delegate_->policy = NavigationPolicy::allow;
    EXPECT_EQ(web_->activateLink("https://example.org/"), NavigationPolicy::allow);
    // The address has changed as soon as the call returns, with no turn of the run loop between.
    EXPECT_EQ(web_->url(), "https://example.org/");
}

TEST_F(WebViewTest, ScriptsWithoutAnEngineAreRecordedAndAnswerAnError) {
    // Empty until the completion runs, which keeps "not answered yet" apart from "answered with an
    // error".
    std::optional<Result<Value>> answer;
    web_->evaluateJavaScript("1 + 1", [&](const Result<Value>& result) { answer = result; });
    EXPECT_EQ(web_->evaluatedScripts(), std::vector<std::string>{"1 + 1"});
    settle();
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->ok());
    EXPECT_EQ(answer->error().code, WebView::kNoScriptEngine);

    std::vector<std::string> run;
    // The runner is shared by all web views and this one refers to a local vector, so it must be
    // set back to null before the test ends. It is called directly, without settling, and a script
    // may come with no completion.
    WebView::setScriptRunner([&](WebView&, const std::string& script, WebView::ScriptCompletion) {
        run.push_back(script);
    });
    web_->evaluateJavaScript("2", nullptr);
    WebView::setScriptRunner(nullptr);
    EXPECT_EQ(run, std::vector<std::string>{"2"});
}

TEST_F(WebViewTest, TheContentSizeIsToldToEveryObserverOnEverySet) {
    std::vector<double> heights;
    auto scroll = web_->scrollView();
    const auto token = scroll->addContentSizeObserver([&](Size s) { heights.push_back(s.height); });
    scroll->setContentSize({300, 40});
    // Setting the same size again is still told, so 40 appears twice. The 50 comes after the
    // observer was removed and is not seen.
    scroll->setContentSize({300, 40});
    scroll->removeContentSizeObserver(token);
    scroll->setContentSize({300, 50});
    EXPECT_EQ(heights, (std::vector<double>{40, 40}));
}

TEST(HtmlText, PlainParagraphsOfAPage) {
    struct Case {
        const char* html;
        std::vector<std::u16string> paragraphs;
    };
    // Runs of white space become one space and are dropped at the ends. Titles, styles, scripts
    // and comments give no text, and tag names match in either case. Numeric references work in
    // decimal and hexadecimal (65 is A, hexadecimal 42 is B), while an unknown name stays as
    // written. Blank paragraphs vanish, and a tag cut off by the end of the page is ignored.
    const Case cases[] = {
        {"<html><head><title>T</title><style>p{}</style></head><body>Hi  there\n</body>",
         {u"Hi there"}},
        {"a<br>b<BR/>c", {u"a", u"b", u"c"}},
        {"<p>x &amp; y &lt;z&gt; &#65;&#x42; &bogus;</p>", {u"x & y <z> AB &bogus;"}},
        {"<script>var a = '<p>no</p>';</script><!-- <p>gone</p> --><div>kept</div>", {u"kept"}},
        {"<p> </p><p></p>", {}},
        {"unclosed <b", {u"unclosed"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HtmlText::plainParagraphs(c.html), c.paragraphs) << c.html;
    }
}

TEST(HtmlText, WordsWrapAtTheWidth) {
    const Font font{};
    const double word = TextMeasurer::widthOf(u"word", font);
    const double two = TextMeasurer::widthOf(u"word word", font);
    // The width is exactly that of two words, so an exact fit stays on the line and the third word
    // wraps.
    EXPECT_EQ(HtmlText::lineCount(u"word word word", two, font), 2u);
    EXPECT_EQ(HtmlText::lineCount(u"word word word", 1000, font), 1u);
    EXPECT_EQ(HtmlText::lineCount(u"word", word / 2, font), 1u);  // too wide: a line of its own
    // A page without any text has no height at all, not even its margins.
    EXPECT_EQ(HtmlText::heightOf("<p></p>", 100, font), 0);
}

TEST(DrawContext, RecordsOperationsInOrder) {
    DrawContext context;
    context.translate(0, 10);
    context.setFillColor(Color{1, 0, 0, 1});
    context.addArc({5, 5}, 4, 1, 0, true);
    ASSERT_EQ(context.operations().size(), 3u);
    EXPECT_EQ(context.operations()[1], (DrawOperation{"fillColor", {1, 0, 0, 1}}));
    // The values are flattened in argument order: centre 5 and 5, radius 4, the two angles 1 and
    // 0, and the flag stored as 1.
    EXPECT_EQ(context.operationsNamed("addArc")[0].values, (std::vector<double>{5, 5, 4, 1, 0, 1}));
}

}  // namespace
}  // namespace orvo
