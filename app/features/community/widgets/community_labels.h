// What every community surface shares: the display label of a role slug, the short age of a
// post or comment, the three theme colours of the community look, and the round author avatar.
#pragma once

#include "features/community/models/community_models.h"

#include <QColor>
#include <QDateTime>
#include <QWidget>

#include <optional>

namespace kelmar::community {

inline const QColor kCommunityAccent{0x7C, 0x3A, 0xED};

QString communityRoleLabel(const std::optional<QString> &slug);
// "now", "5m", "3h", "6d", else "Mar 5", against `now` (the clock's when not given).
QString communityTimeAgo(const QDateTime &time, std::optional<QDateTime> now = std::nullopt);

bool communityDark();
QColor communitySurface();
QColor communityText();
QColor communityMuted();
// The faint fill set into a surface: a comment's bubble, a picture while it loads.
QColor communityRecessed();

// The first character (a whole grapheme) of `name` in upper case, or "?".
QString communityInitial(const QString &name);

// A circle on the accent colour at 15 % showing the author's image, else their initial.
class CommunityAvatar final : public QWidget {
    Q_OBJECT
public:
    CommunityAvatar(const CommunityAuthor &author, int radius, QWidget *parent = nullptr);
    // A member of the rail or a profile: the image address and the name.
    CommunityAvatar(const std::optional<QString> &avatarUrl, const QString &name, int radius,
                    QColor background, QWidget *parent = nullptr);

    QString initial() const { return m_initial; }
    bool showsImage() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class CommunityImage *m_image = nullptr;
    QString m_initial;
    int m_radius;
    QColor m_background;
};

} // namespace kelmar::community
