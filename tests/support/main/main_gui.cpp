// gtest entry for widget tests: one QApplication for the whole binary (offscreen in CTest).
#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/time/association_time.h"

#include <QApplication>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// GLib's quark table is copied into a larger block when it outgrows 2048 names, which GStreamer
// (the live rooms' media plugin) makes it do, and the old block is dropped on purpose for its
// lock-free readers. GLib has no frame pointers, so the fast unwinder records that allocation
// only as far as g_malloc: that is what is matched. OpenSSL, under GStreamer's DTLS, may keep
// a connection's state when a peer connection is torn down during its handshake.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:g_malloc\nleak:libcrypto.so\n";
}
#endif

namespace {

// CTest runs each test in a process of its own; run whole (shuffled, or a list of tests), a test
// must not meet the values the one before it left in the process-wide provider scope (a service
// holding that test's backend client, a signed-in user's snapshot) nor its association's time
// settings, nor a style sheet a start-up held back until a first frame that never came.
class FreshProviderScope final : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &) override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        kelmar::core::ProviderScope::resetRoot();
        // The association's time settings are a session's, read once and cleared at sign-out.
        kelmar::core::AssociationTime::clear();
        // Start-up holds the style sheet back until its window has drawn on screen (or a
        // fallback timer fires); a window of a test never does.
        kelmar::core::AppTheme::releaseTextAndStyle();
    }
};

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProviderScope);
    return RUN_ALL_TESTS();
}
