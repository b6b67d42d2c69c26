/*
 * Checks the replaceable platform services (preferences, secret store, file dialogs, URL launcher)
 * through both their in-memory doubles and their Qt-backed versions. A double goes in through a
 * replace function that hands back the previous instance, and that instance must be put back
 * before the test ends because the slot is shared by the whole process. Asynchronous calls are run
 * to completion with QCoro::waitFor, which spins an event loop.
 */
#include "core/platform/file_opener.h"
#include "core/platform/memory_preferences.h"
#include "core/platform/memory_secret_store.h"
#include "core/platform/preferences.h"
#include "core/platform/recording_url_launcher.h"
#include "core/platform/scripted_file_dialogs.h"
#include "core/platform/secret_store.h"
#include "platform_scoped_seams.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace kelmar::platform;
using namespace std::chrono_literals;

TEST(PlatformPreferences, QSettingsStoreKeepsValuesAcrossInstances) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.ini");
    {
        // The first instance is destroyed at the end of this block, before the second opens the
        // same path, so the values read below cannot come from its memory.
        QtPreferences prefs(path);
        ASSERT_TRUE(prefs.isAvailable());
        prefs.setValue("theme_preference", "dark");
        prefs.setValue("avatar_clicked_u1", true);
        prefs.setValue("gone", 1);
        prefs.remove("gone");
    }
    QtPreferences again(path);
    EXPECT_EQ(again.stringValue("theme_preference"), "dark");
    EXPECT_TRUE(again.boolValue("avatar_clicked_u1"));
    EXPECT_FALSE(again.contains("gone"));
    EXPECT_EQ(again.stringValue("missing", "light"), "light");
}

TEST(PlatformPreferences, TheProcessWideStoreCanBeReplacedAndRestored) {
    Preferences *before = &preferences();
    {
        // The double is reachable both through preferences() and through the guard, which gives
        // access to its concrete members such as values. Leaving the block puts the earlier
        // instance back.
        kelmar::test::ScopedPreferences<MemoryPreferences> memory;
        EXPECT_EQ(&preferences(), &*memory);
        preferences().setValue("k", "v");
        EXPECT_EQ(memory->values.value("k"), "v");
    }
    EXPECT_EQ(&preferences(), before);
}

TEST(PlatformSecretStore, MemoryStoreRoundTripsThroughTheSeam) {
    // No scoped guard is used here, so the previous store has to be kept and handed back by the
    // last line. That call also destroys the double, after which the store reference must not be
    // used.
    auto previous = replaceSecretStore(std::make_unique<MemorySecretStore>());
    SecretStore &store = secretStore();
    EXPECT_TRUE(QCoro::waitFor(store.write("refresh_token", "abc")));
    EXPECT_EQ(QCoro::waitFor(store.read("refresh_token")), std::optional<QString>("abc"));
    EXPECT_TRUE(QCoro::waitFor(store.remove("refresh_token")));
    EXPECT_EQ(QCoro::waitFor(store.read("refresh_token")), std::nullopt);
    replaceSecretStore(std::move(previous));
}

TEST(PlatformSecretStore, KeychainWithoutASecretServiceAnswersNothingWithinItsTimeOut) {
    // CTest runs with DBUS_SESSION_BUS_ADDRESS=disabled: there is no credential store.
    KeychainSecretStore store(QStringLiteral("KelmarTest"), 300ms);
    // The store counts as working until a request has failed; the read below turns the answer to
    // false.
    EXPECT_TRUE(store.keepsSecrets()) << "nothing asked yet";
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(QCoro::waitFor(store.read("refresh_token")), std::nullopt);
    EXPECT_FALSE(store.keepsSecrets()) << "the login page says the session ends with the run";
    EXPECT_FALSE(QCoro::waitFor(store.write("refresh_token", "secret")));
    // Two requests that each used the full 300 ms would take about 600 ms; the wider limit leaves
    // room for a slow machine while still catching a call that hangs.
    EXPECT_LT(timer.elapsed(), 3000);
}

TEST(PlatformFileDialogs, ScriptedDialogsAnswerInOrderAndRecordRequests) {
    ScriptedFileDialogs dialogs;
    dialogs.openAnswers.enqueue({"/tmp/members.csv"});
    dialogs.saveAnswers.enqueue("/tmp/receipt.pdf");

    OpenFileRequest open{"Import members", {}, {"CSV files (*.csv)"}, false};
    // The one queued answer is used up here, so the second identical request finds the queue empty
    // and yields an empty list.
    EXPECT_EQ(QCoro::waitFor(dialogs.openFiles(open)), QStringList({"/tmp/members.csv"}));
    // Nothing queued: the person cancelled.
    EXPECT_TRUE(QCoro::waitFor(dialogs.openFiles(open)).isEmpty());
    EXPECT_EQ(QCoro::waitFor(dialogs.saveFile({"Save receipt", {}, "receipt.pdf", {}})),
              "/tmp/receipt.pdf");
    EXPECT_EQ(QCoro::waitFor(dialogs.pickDirectory("Export to")), QString());

    // Both open requests are recorded, the unanswered one too. This is an ASSERT because the next
    // line indexes the list, whereas value(0) further down tolerates an empty one.
    ASSERT_EQ(dialogs.openRequests.size(), 2);
    EXPECT_EQ(dialogs.openRequests[0].nameFilters, QStringList({"CSV files (*.csv)"}));
    EXPECT_EQ(dialogs.saveRequests.value(0).suggestedName, "receipt.pdf");
    EXPECT_EQ(dialogs.directoryRequests, QStringList({"Export to"}));
}

TEST(PlatformFileDialogs, TheDialogTakesMostOfItsWindowAndItsNamesTheSpareWidth) {
    QTemporaryDir dir;
    QWidget window;
    window.resize(1440, 900);
    window.show();
    QtFileDialogs dialogs(&window);
    OpenFileRequest request;
    request.title = QStringLiteral("Choose a file");
    request.directory = dir.path();
    auto chosen = dialogs.openFiles(request);
    QFileDialog *dialog = nullptr;
    // The dialog appears as a child of the window while the task is still pending, so the test
    // polls for it. The check must stop the test on failure, since the pointer is used right
    // after.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        dialog = window.findChild<QFileDialog *>();
        return dialog && dialog->isVisible();
    }));
    // Not the platform's 636 x 496, where the list's columns were cut.
    EXPECT_EQ(dialog->size(), QSize(1000, 680));
    int lists = 0;
    for (QTreeView *list : dialog->findChildren<QTreeView *>()) {
        // Section 1 is examined below, so a tree view with fewer than two columns is skipped.
        if (list->header()->count() < 2)
            continue;
        ++lists;
        EXPECT_EQ(list->header()->sectionResizeMode(0), QHeaderView::Stretch);
        EXPECT_EQ(list->header()->sectionResizeMode(1), QHeaderView::ResizeToContents);
    }
    // Without this the loop could pass by finding no suitable view at all.
    EXPECT_GE(lists, 1);
    // The pending task ends only when the dialog closes, so this must come before waitFor.
    // Rejecting gives the same empty list as a cancelled dialog.
    dialog->reject();
    EXPECT_TRUE(QCoro::waitFor(chosen).isEmpty());
}

TEST(PlatformLaunchers, UrlLauncherDoubleRecordsAndTheFileOpenerRefusesMissingFiles) {
    auto previous = replaceUrlLauncher(std::make_unique<RecordingUrlLauncher>());
    // The cast holds only while the recording double is installed; the reference dies with the
    // double when the previous launcher is put back.
    auto &launcher = static_cast<RecordingUrlLauncher &>(urlLauncher());
    EXPECT_TRUE(urlLauncher().open(QUrl("https://kelmar.example/terms")));
    // A failing open is still recorded, so both URLs appear in the list below.
    launcher.openSucceeds = false;
    EXPECT_FALSE(urlLauncher().open(QUrl("mailto:support@kelmar.example")));
    EXPECT_EQ(launcher.opened, QList<QUrl>({QUrl("https://kelmar.example/terms"),
                                            QUrl("mailto:support@kelmar.example")}));
    replaceUrlLauncher(std::move(previous));

    QtFileOpener opener;
    EXPECT_FALSE(opener.openWithDefaultApplication("/nonexistent/kelmar/receipt.pdf"));
    EXPECT_FALSE(QtUrlLauncher().canOpen(QUrl("no scheme")));
}
