// The association's contact addresses as openable links. The stored values are typed by an
// administrator and shown to every viewer, so only web addresses of the http and https schemes
// are opened, and e-mail addresses and phone numbers are percent-encoded into their links so
// that a stored value cannot smuggle extra headers or a different target into them.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace kelmar::associations {

class AssociationLinks {
public:
    // The stored website as an address when it is an http or https address with a host.
    static std::optional<QUrl> websiteUrl(const QString &website);
    // "mailto:" and the percent-encoded address; none for a blank address.
    static std::optional<QUrl> mailtoUrl(const QString &email);
    // "tel:" and the percent-encoded number; none for a blank number.
    static std::optional<QUrl> telUrl(const QString &phone);
    // Opens the link through the platform's URL launcher when it can be opened; nothing
    // otherwise. Returns whether it was opened.
    static bool launch(const std::optional<QUrl> &url);
};

} // namespace kelmar::associations
