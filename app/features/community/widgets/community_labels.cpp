/*
 * Supplies the wording and colours that the community's widgets share, and the round avatar. The
 * text helpers keep nothing between calls but a fixed label table. The colour helpers read the
 * current theme when called, so a widget that stored a colour keeps it until it asks again. The
 * avatar paints its circle and initial itself and puts a CommunityImage child on top, whose
 * placeholder is transparent so that the initial shows through.
 */
#include "features/community/widgets/community_labels.h"

#include "core/platform/clock.h"
#include "core/theme/app_theme.h"
#include "core/time/association_time.h"
#include "features/community/widgets/community_image.h"

#include <QPainter>
#include <QTextBoundaryFinder>

namespace kelmar::community {

// The table is searched with the trimmed, lower-case slug, and an absent slug finds the member
// label. Any other slug is spelt out from its own text: "event_planner" becomes "Event Planner".
QString communityRoleLabel(const std::optional<QString> &slug) {
    const QString key = slug.value_or(QString()).trimmed().toLower();
    static const QHash<QString, QString> labels{
        {QStringLiteral("assoc_admin"), QStringLiteral("Association Administrator")},
        {QStringLiteral("super_admin"), QStringLiteral("Platform Administrator")},
        {QStringLiteral("assistant_secretary"), QStringLiteral("Assistant Secretary")},
        {QStringLiteral("vice_president"), QStringLiteral("Vice President")},
        {QStringLiteral("member"), QStringLiteral("Association Member")},
        {QString(), QStringLiteral("Association Member")},
    };
    if (labels.contains(key))
        return labels.value(key);
    QStringList words;
    const QStringList pieces = slug.value_or(QString())
                                   .replace(QLatin1Char('_'), QLatin1Char(' '))
                                   .split(QLatin1Char(' '));
    // Empty pieces come from doubled or outer underscores and spaces; skipping them keeps stray
    // gaps out of the label. Only the first letter is changed, so "IT_lead" gives "IT Lead".
    for (const QString &w : pieces)
        if (!w.isEmpty())
            words << w.left(1).toUpper() + w.mid(1);
    return words.join(QLatin1Char(' '));
}

QString communityTimeAgo(const QDateTime &time, std::optional<QDateTime> now) {
    const QDateTime reference = now.value_or(platform::clock().now());
    // Units are cut off, not rounded: 7199 seconds read "1h". A time ahead of the reference gives
    // a negative difference and reads "now".
    const qint64 seconds = time.secsTo(reference);
    if (seconds < 60)
        return QStringLiteral("now");
    if (seconds < 3600)
        return QStringLiteral("%1m").arg(seconds / 60);
    if (seconds < 86400)
        return QStringLiteral("%1h").arg(seconds / 3600);
    if (seconds < 7 * 86400)
        return QStringLiteral("%1d").arg(seconds / 86400);
    return core::AssociationTime::shortDate(time);
}

bool communityDark() {
    return core::AppTheme::current().mode() == core::ThemeMode::Dark;
}

QColor communitySurface() {
    return communityDark() ? QColor(0x12, 0x14, 0x17) : QColor(Qt::white);
}

QColor communityText() {
    return communityDark() ? QColor(0xF5, 0xF7, 0xFA) : QColor(0x35, 0x13, 0x4A);
}

QColor communityMuted() {
    return communityDark() ? QColor(0x9A, 0xA3, 0xB4) : QColor(0x5A, 0x6B, 0x7C);
}

QColor communityRecessed() {
    return communityDark() ? QColor(0x1A, 0x1D, 0x22) : QColor(0xF8, 0xFA, 0xFF);
}

QString communityInitial(const QString &name) {
    if (name.isEmpty())
        return QStringLiteral("?");
    // A grapheme can span several UTF-16 units, as an emoji or a letter with a combining accent
    // does, so cutting after one QChar could split it.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return name.left(end > 0 ? end : 1).toUpper();
}

CommunityAvatar::CommunityAvatar(const CommunityAuthor &author, int radius, QWidget *parent)
    : CommunityAvatar(author.avatarUrl, author.name, radius,
                      QColor(0x7C, 0x3A, 0xED, int(255 * 0.15)), parent) {}

CommunityAvatar::CommunityAvatar(const std::optional<QString> &avatarUrl, const QString &name,
                                 int radius, QColor background, QWidget *parent)
    : QWidget(parent)
    , m_initial(communityInitial(name))
    , m_radius(radius)
    , m_background(background) {
    setObjectName(QStringLiteral("communityAvatar"));
    setFixedSize(2 * radius, 2 * radius);
    if (avatarUrl && !avatarUrl->isEmpty()) {
        m_image = new CommunityImage(this);
        m_image->setCircle(true);
        m_image->setPlaceholder(Qt::transparent);
        m_image->setGeometry(rect());
        m_image->setSource(avatarUrl);
    }
    setToolTip(name);
}

bool CommunityAvatar::showsImage() const {
    return m_image != nullptr;
}

QSize CommunityAvatar::sizeHint() const {
    return QSize(2 * m_radius, 2 * m_radius);
}

void CommunityAvatar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_background);
    p.drawEllipse(rect());
    // As long as the child holds no picture, the initial is drawn beneath it.
    if (m_image && m_image->hasImage())
        return;
    QFont f = font();
    f.setBold(true);
    // Radius 23 gives 18 pixels; radius 10 would give 8 and is raised to 10.
    f.setPixelSize(std::max(10, m_radius * 4 / 5));
    p.setFont(f);
    p.setPen(kCommunityAccent);
    p.drawText(rect(), Qt::AlignCenter, m_initial);
}

} // namespace kelmar::community
