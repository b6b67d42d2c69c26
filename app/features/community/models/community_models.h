// The records of the community timeline, read strictly from backend maps: a value of another
// kind than expected fails the read (and with it the whole load that holds the row). All of
// them are plain values.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kelmar::community {

// A row that cannot be read, an image the upload refuses, or a procedure's unexpected result.
class CommunityFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Nobody is signed in (or the signed-in user belongs to no association).
class CommunityAuthError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CommunityAuthor {
    QString id;
    QString name;
    std::optional<QString> avatarUrl;
    std::optional<QString> roleSlug;

    static CommunityAuthor fromJson(const QJsonObject &map);
};

struct CommunityMedia {
    QString id;
    QString storagePath;
    QString mimeType;
    qint64 byteSize = 0;
    int sortOrder = 0;
    std::optional<QString> signedUrl;

    static CommunityMedia fromJson(const QJsonObject &map);
};

class CommunityPost {
public:
    QString id;
    QString authorUserId;
    QString postKind;
    QString body;
    QDateTime createdAt;
    // The stored `created_at` text, exact to the microsecond: where the next page starts.
    QString createdAtText;
    CommunityAuthor author;
    std::optional<QString> originalPostId;
    std::optional<QDateTime> deletedAt;
    QList<CommunityMedia> media;
    int reactionCount = 0;
    int commentCount = 0;
    bool reactedByMe = false;
    std::optional<QString> platformDeliveryId;
    bool isPlatformBroadcast = false;

    static CommunityPost fromJson(const QJsonObject &map);

    const CommunityPost *originalPost() const { return m_original.get(); }
    void setOriginalPost(std::optional<CommunityPost> original);

    // A copy with the given values replaced; a value left out keeps the current one.
    CommunityPost copyWith(std::optional<QString> body = std::nullopt,
                           std::optional<int> commentCount = std::nullopt,
                           std::optional<CommunityPost> originalPost = std::nullopt,
                           std::optional<bool> reactedByMe = std::nullopt,
                           std::optional<int> reactionCount = std::nullopt) const;

    bool isShare() const { return postKind == QLatin1String("share"); }

    // The same post as shown, the shared original included, whatever addresses its pictures
    // were signed with.
    bool showsAs(const CommunityPost &other) const;

private:
    std::shared_ptr<const CommunityPost> m_original;
};

struct CommunityComment {
    QString id;
    QString postId;
    QString authorUserId;
    QString body;
    QDateTime createdAt;
    CommunityAuthor author;
    std::optional<QString> parentCommentId;

    static CommunityComment fromJson(const QJsonObject &map);
};

struct CommunityUpload {
    QString storagePath;
    QString mimeType;
    qint64 byteSize = 0;

    QJsonObject toJson() const;
};

struct CommunityPage {
    QList<CommunityPost> posts;
    bool hasMore = false;
};

struct CommunityMembership {
    QString userId;
    QString associationId;
};

struct CommunityMemberPresence {
    QString id;
    QString name;
    std::optional<QString> avatarUrl;
    std::optional<QDateTime> lastSeen;

    static CommunityMemberPresence fromJson(const QJsonObject &map);
};

// The text a failure shows after a snack bar's fixed prefix.
QString communityFailureText(std::exception_ptr error);

// A picture's address without its query: the addresses of one stored object signed at different
// times have the same key.
QString pictureObjectKey(const QString &url);

// Value helpers of the readers, shared with the service.
namespace community_json {
// The text form of any value: strings as they are, numbers and booleans written out; an
// absent or null value gives the empty text.
QString textForm(const QJsonValue &value);
std::optional<QString> optionalText(const QJsonValue &value);
// A required ISO-8601 time stamp, in local time; throws CommunityFormatError otherwise.
QDateTime requiredTime(const QJsonValue &value, const char *key);
} // namespace community_json

} // namespace kelmar::community
