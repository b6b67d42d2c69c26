// The signed-in user's own profile, held for the whole process by `profileProvider`, so that the
// profile page draws the last loaded profile at once when it opens again and refreshes it
// quietly behind it, and a first opening loads exactly once. The page is its only reader.
//
// The held row is one map behind a shared pointer, handed as it is to the page's sections: a new
// pointer is a new profile (each completed fetch makes one), and a section that writes into the
// map changes the held state with it. The holder remembers whose profile it holds; for another
// signed-in user it counts as not loaded and holds no association name, and a sign-out empties
// it.
#pragma once

#include "core/providers/notifier_provider.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kelmar {
namespace core {
class BackendClient;
}

namespace profile {

using ProfileMap = std::shared_ptr<QJsonObject>;

struct ProfileState {
    ProfileMap profile = std::make_shared<QJsonObject>();
    std::optional<QString> associationName;
    bool isLoaded = false;
    // Whose fetch this is; empty for a fetch without a signed-in user.
    QString userId;

    // A loaded state with `profile`, and `associationName` when one is given (else the held one).
    ProfileState copyWith(ProfileMap profile, std::optional<QString> associationName,
                          QString userId) const;
    bool operator==(const ProfileState &) const = default;
};

class ProfileController : public core::StateNotifier<ProfileState> {
    Q_OBJECT
public:
    // Over `client`, else the process-wide backend client, read at each fetch.
    explicit ProfileController(core::BackendClient *client = nullptr, QObject *parent = nullptr);

    // The held state as the signed-in user sees it: another user's profile counts as none.
    ProfileState current() const;

    // Fetch when nothing is loaded for the signed-in user.
    virtual QCoro::Task<> ensureLoaded();
    // Fetch when a non-empty profile is held.
    virtual QCoro::Task<> refreshInBackground();
    // Always fetch.
    virtual QCoro::Task<> refreshManually();

    // How many fetches started (tests).
    int fetchCount() const { return m_fetches; }

protected:
    // Stores a state as a completed fetch does (doubles of the controller in tests).
    void store(ProfileState next) { setState(std::move(next)); }

private:
    QCoro::Task<> _fetchProfile();
    std::optional<QString> signedInUserId() const;

    core::BackendClient *m_client;
    int m_fetches = 0;
};

extern const core::NotifierProvider<ProfileController> profileProvider;

} // namespace profile
} // namespace kelmar
