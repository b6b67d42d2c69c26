// The pages one feature opens in another's room: a member's community profile, the chat with a
// user, the member list and the bulk member actions. They are feature pages, which core does not
// name: the app's composition (app/routes) registers them, as it registers the role homes, so
// that a page opens another feature's page through its destination instead of including it.
// Each build gives a page the caller owns (or hands to the navigator); a destination nobody
// registered gives an empty page named after the page it stands for.
#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

class QWidget;

namespace kelmar::core {

using UserPageFactory = std::function<QWidget *(const QString &userId)>;
using UserRowPageFactory = std::function<QWidget *(const QJsonObject &userRow)>;
using PlainPageFactory = std::function<QWidget *()>;

// Each register fills (or, with an empty function, empties) its destination's slot.

// The community profile of the user `userId` ("CommunityProfilePage").
void registerCommunityProfile(UserPageFactory factory);
QWidget *buildCommunityProfile(const QString &userId);

// The one-to-one chat with the user of `userRow`, a `users` row with at least `id` and the
// names ("ChatPage"). Null when the row is not one the chat can read: the caller opens nothing.
void registerUserChat(UserRowPageFactory factory);
QWidget *buildUserChat(const QJsonObject &userRow);

// The member list of the association's members ("MembersPage").
void registerMemberList(PlainPageFactory factory);
QWidget *buildMemberList();

// The administrator's bulk actions on members ("BulkMembersActionsPage").
void registerBulkMemberActions(PlainPageFactory factory);
QWidget *buildBulkMemberActions();

} // namespace kelmar::core
