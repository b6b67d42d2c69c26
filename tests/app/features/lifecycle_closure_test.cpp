// The deletion page's stages and the pause and deletion replies: the stage table, the reason
// rule, the name check of the delete button, and how each reply shape is read.
#include "features/associations/pages/association_deletion_page.h"
#include "features/associations/services/association_closure_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using kelmar::AssociationClosureException;
using kelmar::AssociationClosureService;
using kelmar::AssociationDeletionPage;
using Stage = AssociationDeletionPage::ClosureStage;

namespace {

// Feeds literal JSON to the reply readers of AssociationClosureService and drives a real
// AssociationDeletionPage through its widgets, with no backend behind either. json() and
// deleteOutcome() turn a reply into one comparable string, so the accepted and refused shapes fit
// in a table. The page tests look widgets up by text or object name and judge visibility against
// the page. Each test builds its own page, so no stage or reason carries over.
QJsonValue json(const char *text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (doc.isObject())
        return doc.object();
    if (doc.isArray())
        return doc.array();
    // Text that parses to neither an object nor an array, such as "not json", goes on as a string
    // value, so the readers also meet a reply of the wrong type.
    return QJsonValue(QString::fromUtf8(text));
}

// Folds a normal return and a refusal into one string. An exception of another type is not caught
// and fails the test.
std::string deleteOutcome(const QJsonValue &reply) {
    try {
        AssociationClosureService::checkDeleteReply(reply);
        return "ok";
    } catch (const AssociationClosureException &e) {
        return e.message().toStdString();
    }
}

TEST(LifecycleReplies, DeleteReplies) {
    // Success needs a boolean true under "ok" at the top level: the string "true" and an object
    // wrapped in an array are refused. The error text is trimmed, so "  Name does not match  "
    // loses its spaces, while a blank, null or absent error gives the fallback. A "message" key is
    // not used.
    const std::vector<std::pair<const char *, std::string>> cases{
        {R"({"ok":true})", "ok"},
        {R"({"ok":"true"})", "Unable to delete the association."},
        {R"({"ok":false,"error":"  Name does not match  "})", "Name does not match"},
        {R"({"ok":false,"error":"   "})", "Unable to delete the association."},
        {R"({"error":null,"message":"x"})", "Unable to delete the association."},
        {R"([{"ok":true}])", "Unable to delete the association."},
        {"not json", "Unable to delete the association."}};
    for (const auto &[reply, expected] : cases)
        EXPECT_EQ(deleteOutcome(json(reply)), expected) << reply;
}

TEST(LifecycleReplies, PauseReplies) {
    // Done with a local review date.
    const auto done = AssociationClosureService::readPauseReply(
        json(R"({"ok":true,"pause":{"pause_delete_after":"2027-01-07T10:00:00"}})"));
    ASSERT_TRUE(done.reviewDate);
    // The timestamp has no offset, and the day expected is the one written in it, shown without a
    // leading zero.
    EXPECT_EQ(AssociationDeletionPage::formatReviewDate(*done.reviewDate), "7 Jan 2027");
    // Done without a readable date: still done.
    for (const char *reply : {R"({"ok":true})", R"({"ok":true,"pause":{}})",
                              R"({"ok":true,"pause":{"pause_delete_after":"soon"}})"})
        EXPECT_FALSE(AssociationClosureService::readPauseReply(json(reply)).reviewDate) << reply;
    const std::vector<std::pair<const char *, std::string>> refused{
        {R"({"ok":false,"error":"  Only administrators can pause  "})",
         "Only administrators can pause"},
        {R"({"ok":false,"error":"  "})", "Unable to pause the association."},
        {R"({"ok":"true"})", "Unable to pause the association."},
        {R"([1,2])", "Unable to pause the association."}};
    for (const auto &[reply, expected] : refused) {
        try {
            AssociationClosureService::readPauseReply(json(reply));
            // Reached when the reader returns normally, which for these replies is the failure.
            ADD_FAILURE() << reply;
        } catch (const AssociationClosureException &e) {
            EXPECT_EQ(e.message().toStdString(), expected);
        }
    }
}

TEST(LifecycleReplies, ReasonCodes) {
    const QStringList codes{"too_expensive",    "missing_capability",        "hard_to_use",
                            "no_longer_needed", "moved_to_another_platform", "other"};
    // Labels and codes are paired by position, so a label moved in reasonLabels() must still map
    // to the code at its new index here.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(AssociationDeletionPage::reasonCode(AssociationDeletionPage::reasonLabels()[i]),
                  codes[i]);
}

// isVisibleTo(root) looks at the widgets between the button and root, so a button on a hidden
// stage is skipped even when its text, such as "Back", occurs on several stages.
QPushButton *findButton(QWidget *root, const QString &text) {
    for (QPushButton *b : root->findChildren<QPushButton *>())
        if (b->text() == text && b->isVisibleTo(root))
            return b;
    return nullptr;
}

// Gives an empty string when no title shows, which fails a comparison with an expected title.
QString stageTitle(QWidget *root) {
    for (QLabel *l : root->findChildren<QLabel *>(QStringLiteral("closureTitle")))
        if (l->isVisibleTo(root))
            return l->text();
    return {};
}

TEST(LifecycleDeletionPage, StagesMoveAsTheTableSays) {
    AssociationDeletionPage page(QStringLiteral("  Acme Club  "));
    page.resize(900, 900);
    page.show();
    EXPECT_EQ(page.stage(), Stage::pause);
    EXPECT_EQ(stageTitle(&page), "Take a pause before you delete");
    EXPECT_EQ(findButton(&page, "Back"), nullptr);
    ASSERT_TRUE(findButton(&page, "I will stay"));
    findButton(&page, "Continue with deletion")->click();
    EXPECT_EQ(page.stage(), Stage::reason);

    QPushButton *next = findButton(&page, "Continue");
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->isEnabled());
    page.selectReason("Other");
    // Looked up again after the reason changes, so the check does not depend on the page keeping
    // the earlier button.
    next = findButton(&page, "Continue");
    // "Other" alone is not enough: it needs a text, and the three spaces set below count as none.
    EXPECT_FALSE(next->isEnabled());
    auto *other = page.findChild<QPlainTextEdit *>("otherReasonField");
    ASSERT_TRUE(other && other->isVisibleTo(&page));
    other->setPlainText("   ");
    EXPECT_FALSE(next->isEnabled());
    other->setPlainText("Merging with a sister club");
    EXPECT_TRUE(next->isEnabled());

    // Back and forth keeps the reason and the text.
    findButton(&page, "Back")->click();
    EXPECT_EQ(page.stage(), Stage::pause);
    findButton(&page, "Continue with deletion")->click();
    EXPECT_EQ(page.selectedReason(), "Other");
    // The pointer was taken before the stage changes, so this also relies on the page keeping the
    // same field while it moves back and forth.
    EXPECT_EQ(other->toPlainText(), "Merging with a sister club");
    findButton(&page, "Continue")->click();
    EXPECT_EQ(page.stage(), Stage::exportData);
    EXPECT_EQ(stageTitle(&page), "Keep a copy of your records");
    ASSERT_TRUE(findButton(&page, "Export association data"));
    findButton(&page, "Continue to confirmation")->click();
    EXPECT_EQ(page.stage(), Stage::confirmation);
    EXPECT_EQ(findButton(&page, "I will stay"), nullptr);
    ASSERT_TRUE(findButton(&page, "Please, stay with Kelmar"));
    findButton(&page, "Back")->click();
    EXPECT_EQ(page.stage(), Stage::exportData);
}

TEST(LifecycleDeletionPage, DeleteButtonFollowsTheExactName) {
    // The name is trimmed before use, and a name of blanks falls back to "your association", which
    // must then be typed instead.
    for (const auto &[given, shown] : std::vector<std::pair<QString, QString>>{
             {"  Acme Club ", "Acme Club"}, {"   ", "your association"}}) {
        AssociationDeletionPage page(given);
        page.selectReason("Too expensive");
        page.goTo(Stage::confirmation);
        EXPECT_EQ(page.findChild<QLabel *>("confirmationLabel")->text(),
                  "Type \"" + shown + "\" to confirm");
        auto *field = page.findChild<QLineEdit *>("confirmationField");
        // Finds the button anew for each check, so a rebuilt button would be read correctly.
        auto button = [&] {
            return page.findChild<QPushButton *>("deleteButton");
        };
        EXPECT_FALSE(button()->isEnabled());
        // Picks a spelling that differs in case alone: "Acme Club" becomes "acme club", while
        // "your association" is lower case already and becomes "YOUR ASSOCIATION". Either must
        // keep the button off.
        field->setText(shown.toLower() == shown ? shown.toUpper() : shown.toLower());
        EXPECT_FALSE(button()->isEnabled());
        // Spaces around the typed name are forgiven, but one extra letter, as in "Acme Clubx"
        // below, is not.
        field->setText("  " + shown + "  ");
        EXPECT_TRUE(button()->isEnabled());
        field->setText(shown + "x");
        EXPECT_FALSE(button()->isEnabled());
    }
}

TEST(LifecycleDeletionPage, BlankNameInThePauseTexts) {
    // A null string stands for a missing name and must give a readable heading, not one with a
    // gap.
    AssociationDeletionPage page(QString{});
    EXPECT_EQ(page.findChild<QLabel *>("pauseHeading")->text(), "Pause your association");
}

} // namespace
