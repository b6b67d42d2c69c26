// The forgot-password page through its widgets: validator, the reset mail with its link to the
// web site's reset page, the failure banner, starting over, and the breakpoint.
#include "auth_page_fixture.h"

#include "features/auth/login/forgot_password_page.h"
#include "features/auth/widgets/error_banner.h"

#include "support/test_users.h"

#include <QLabel>

using namespace kelmar;
using namespace kelmar::authtest;

namespace {

class ForgotPasswordTest : public AuthPageFixture {
protected:
    // An absent and a hidden banner both read as an empty string, so text left in a hidden banner
    // does not count as shown.
    QString banner() const {
        auto *b = find<auth::ErrorBanner>(QStringLiteral("errorBanner"));
        return b && b->isVisible() ? b->message() : QString();
    }
};

TEST_F(ForgotPasswordTest, SendsTheResetMailWhoseLinkLeadsToTheSiteResetPage) {
    useRealBackend();
    const TestUser user = createUser();
    auto *page = open(new ForgotPasswordPage);
    // The leading space alone makes a good address invalid: the page reports it and does not trim
    // it away.
    type(QStringLiteral("emailField"), QStringLiteral(" ") + user.email);
    press(QStringLiteral("sendResetLinkButton"));
    EXPECT_EQ(fieldError(QStringLiteral("emailField")), "Please enter a valid email");
    EXPECT_FALSE(page->emailSent());

    type(QStringLiteral("emailField"), user.email);
    press(QStringLiteral("sendResetLinkButton"));
    ASSERT_TRUE(waitUntil([&] { return page->emailSent(); }, 8000));
    EXPECT_EQ(find<QLabel>(QStringLiteral("sentAddress"))->text(), user.email);
    EXPECT_TRUE(find(QStringLiteral("forgotPasswordSuccess"))->isVisible());

    // The reset page's address is built from the configured site URL, and the same string serves
    // both to check the mailed link and to check where that link finally leads.
    const QString redirect = backend().siteUrl + QStringLiteral("/reset-password/");
    const QString link = latestMailLink(user.email);
    ASSERT_FALSE(link.isEmpty());
    // The address travels as a parameter inside the link, so it may be percent-encoded (":" as
    // "%3A") or plain; either form passes.
    EXPECT_TRUE(link.contains(QUrl::toPercentEncoding(redirect)) || link.contains(redirect))
        << link.toStdString();
    // The link verifies against the auth service and sends the browser to the reset page.
    const HttpResult opened = kelmar::test::http("GET", backendTarget(link));
    EXPECT_TRUE(opened.status == 302 || opened.status == 303) << opened.status;
    EXPECT_TRUE(QString::fromUtf8(opened.header("location")).startsWith(redirect))
        << opened.header("location").toStdString();

    // Starting over: an empty form without a banner.
    press(QStringLiteral("useDifferentEmailButton"));
    EXPECT_FALSE(page->emailSent());
    EXPECT_TRUE(find<auth::AuthTextField>(QStringLiteral("emailField"))->text().isEmpty());
    EXPECT_TRUE(banner().isEmpty());
}

TEST_F(ForgotPasswordTest, FailureShowsTheBannerAndKeepsTheForm) {
    useScriptedServer();
    // The same refusal is queued four times, so a repeated request would meet a 429 as well.
    server.script({Action::respond(429, R"({"code":429,"msg":"rate limited"})"),
                   Action::respond(429, R"({"code":429,"msg":"rate limited"})"),
                   Action::respond(429, R"({"code":429,"msg":"rate limited"})"),
                   Action::respond(429, R"({"code":429,"msg":"rate limited"})")});
    auto *page = open(new ForgotPasswordPage);
    // Pressing with the form still empty must stop at the validator. If it sent anything, the
    // check for no received requests further down would fail.
    press(QStringLiteral("sendResetLinkButton"));
    EXPECT_EQ(fieldError(QStringLiteral("emailField")), "Please enter your email");
    type(QStringLiteral("emailField"), QStringLiteral("a@club.org"));
    QTest::keyClick(find<auth::AuthTextField>(QStringLiteral("emailField"))->lineEdit(),
                    Qt::Key_Return);
    // Gives a request wrongly started by the key time to arrive; without the pause the check could
    // pass too early.
    QTest::qWait(30);
    EXPECT_TRUE(server.received().isEmpty()); // the done key sends nothing
    press(QStringLiteral("sendResetLinkButton"));
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }, 8000));
    EXPECT_EQ(banner(), ForgotPasswordPage::failureText);
    EXPECT_FALSE(page->emailSent());
    EXPECT_EQ(find<auth::AuthTextField>(QStringLiteral("emailField"))->text(), "a@club.org");
    EXPECT_TRUE(find(QStringLiteral("sendResetLinkButton"))->isEnabled());
    // value(0) yields an empty request when nothing arrived, so the check below fails with a
    // message instead of reading out of range. Target and body are joined and decoded, so the
    // redirect address is found in either one.
    const auto sent = server.received().value(0);
    const QString request = QUrl::fromPercentEncoding(sent.target + sent.body);
    EXPECT_TRUE(request.contains("https://site.example/reset-password/")) << request.toStdString();
}

TEST_F(ForgotPasswordTest, BreakpointAndWaysBack) {
    useScriptedServer();
    // A plain page lies underneath, so that going back has somewhere to land and can be told apart
    // from staying.
    auto *home = open(new QWidget);
    auto *page = open(new ForgotPasswordPage);
    // The two widths sit on either side of the breakpoint: 767 hides the branding pane and 768
    // shows it, with the form's column held to at most 480.
    resize(767);
    EXPECT_FALSE(find(QStringLiteral("brandingPane"))->isVisible());
    resize(768);
    EXPECT_TRUE(find(QStringLiteral("brandingPane"))->isVisible());
    EXPECT_LE(find(QStringLiteral("forgotPasswordViews"))->width(), 480);
    EXPECT_EQ(top(), page);
    press(QStringLiteral("formBackToLoginButton"));
    EXPECT_EQ(top(), home);
}

} // namespace
