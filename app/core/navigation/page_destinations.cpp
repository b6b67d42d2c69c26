/*
 * Keeps one slot per destination, each pairing a page name with a replaceable factory. A register
 * call moves a factory into its slot, and the matching build call runs whatever the slot holds at
 * that moment. Registration therefore has to come before the first build that should show the real
 * page.
 */
#include "core/navigation/page_destinations.h"

#include <QDebug>
#include <QWidget>

#include <utility>

namespace kelmar::core {

namespace {

// One destination: the page it stands for and the factory the composition put in its slot.
template<class Factory> struct Destination {
    const char *pageName;
    Factory factory;

    template<class... Args> QWidget *build(Args &&...args) const {
        // Only an empty slot leads to the placeholder below. A null returned by the factory itself
        // is passed on, which is how buildUserChat() can tell its caller that a row is unreadable.
        if (factory)
            return factory(std::forward<Args>(args)...);
        qWarning().noquote() << "No page is registered for" << pageName;
        auto *empty = new QWidget;
        empty->setObjectName(QString::fromLatin1(pageName));
        return empty;
    }
};

Destination<UserPageFactory> &communityProfile() {
    // Constructed on first use, so a register call made during static initialization already finds
    // a live slot.
    static Destination<UserPageFactory> destination{"CommunityProfilePage", {}};
    return destination;
}

Destination<UserRowPageFactory> &userChat() {
    static Destination<UserRowPageFactory> destination{"ChatPage", {}};
    return destination;
}

Destination<PlainPageFactory> &memberList() {
    static Destination<PlainPageFactory> destination{"MembersPage", {}};
    return destination;
}

Destination<PlainPageFactory> &bulkMemberActions() {
    static Destination<PlainPageFactory> destination{"BulkMembersActionsPage", {}};
    return destination;
}

} // namespace

void registerCommunityProfile(UserPageFactory factory) {
    communityProfile().factory = std::move(factory);
}

QWidget *buildCommunityProfile(const QString &userId) {
    return communityProfile().build(userId);
}

void registerUserChat(UserRowPageFactory factory) {
    userChat().factory = std::move(factory);
}

QWidget *buildUserChat(const QJsonObject &userRow) {
    return userChat().build(userRow);
}

void registerMemberList(PlainPageFactory factory) {
    memberList().factory = std::move(factory);
}

QWidget *buildMemberList() {
    return memberList().build();
}

void registerBulkMemberActions(PlainPageFactory factory) {
    bulkMemberActions().factory = std::move(factory);
}

QWidget *buildBulkMemberActions() {
    return bulkMemberActions().build();
}

} // namespace kelmar::core
