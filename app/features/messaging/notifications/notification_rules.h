// What a notice or an announcement looks like and where a tap on a notice leads, as data: the
// icon and colour of a notice, the page its action or its type opens, the titles of an
// announcement on the page and on the card, and the colour of an announcement's age.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kelmar::messaging {

inline const QColor kNoticeGreen{0x10, 0xB9, 0x81};
inline const QColor kNoticeRed{0xEF, 0x44, 0x44};
inline const QColor kNoticeBlue{0x3B, 0x82, 0xF6};
inline const QColor kNoticeAmber{0xF5, 0x9E, 0x0B};
inline const QColor kNoticeViolet{0x7C, 0x3A, 0xED};
inline const QColor kAnnouncementGrey{0x9E, 0x9E, 0x9E};

struct NoticeLook {
    QString icon; // a Material icon name
    QColor color;
    bool operator==(const NoticeLook &) const = default;
};
NoticeLook noticeLook(const QJsonObject &row);

// The viewer's role as the meeting and vote pages take it.
enum class ViewerRole { assocAdmin, secretary, treasurer, member, superAdmin };
// Compared exactly, without trimming or case folding; anything else is a member.
ViewerRole viewerRoleFromSlug(const std::optional<QString> &slug);

// Where a tap on an unread notice leads.
struct NoticeTarget {
    enum class Kind {
        None,
        FinanceCenter,  // tab
        MeetingDetails, // id
        VoteDetails,    // id
        MemberInsights, // id (the member)
        Members,
        JoinCommunities,
        CommunityProfile, // id (the user)
        Snack,            // text
    };
    // For None: the address to print as unrouted (empty when the notice simply opens nothing).
    Kind kind = Kind::None;
    QString id;
    int tab = 0;
    QString text;
    bool operator==(const NoticeTarget &) const = default;
};

// The text behind `prefix` when `url` starts with it (case-sensitively), trimmed; none when it
// does not or nothing is left.
std::optional<QString> _extractIdFromActionUrl(const QString &url, const QString &prefix);
// The action rules first, then the type rules.
NoticeTarget noticeTarget(const QJsonObject &row);

// A value in its text form ("" for none and null).
QString textOf(const QJsonValue &value);

// The announcement's title on the announcements page and on the dashboard card.
QString announcementPageTitle(const QJsonObject &row);
QString announcementCardTitle(const QJsonObject &row);
// Green while the announcement is younger than 24 whole hours at `now` (a time in the future
// too), else grey.
QColor announcementAgeColor(const QJsonObject &row, const QDateTime &now);

} // namespace kelmar::messaging
