/*
 * Builds the card of one association and turns clicks on it into the two callbacks given by its
 * creator. The banner is a private widget that paints a numbered picture at once and swaps in the
 * association's own when its download succeeds. The constructor creates the name and the type chip
 * but leaves their grid empty; placeTitle fills it at the end of construction and again on a
 * resize, according to the width. Whether registration is open is fixed at construction and
 * decides the look of "Join" and what its click does.
 */
#include "features/join_communities/widgets/community_card.h"

#include "core/navigation/app_navigator.h"
#include "core/theme/material_icons.h"
#include "core/widgets/elided_label.h"
#include "features/join_communities/widgets/banner_assets.h"
#include "features/shared/widgets/membership_ui.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar::join_communities {

using membership_ui::styledLabel;

// The card's top: the association's own picture when it loads, else a numbered banner, else a
// gradient with a briefcase.
class CommunityBanner : public QWidget {
public:
    // Starts the download without waiting for it. The coroutine runs on after the constructor
    // returns, and until it delivers a picture the paint code uses the fallback.
    explicit CommunityBanner(std::optional<QString> address, QWidget *parent)
        : QWidget(parent) {
        setFixedHeight(CommunityCard::bannerHeight);
        if (address && !address->isEmpty())
            load(*address);
    }
    // Answers with the word "remote" once a downloaded picture is held, and otherwise with the
    // path that the clock selects at the moment of the call.
    QString shown() const {
        return m_remote.isNull()
                   ? CommunityCard::fallbackBannerPath(QDateTime::currentMSecsSinceEpoch())
                   : QStringLiteral("remote");
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        // The rounded rectangle is made 16 pixels taller than the widget, so its lower corners
        // fall outside. At a height of 120 they lie between 120 and 136: the top is rounded and
        // the bottom stays square against the card's body.
        clip.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 16), 16, 16);
        p.setClipPath(clip);
        QPixmap picture = m_remote;
        if (picture.isNull())
            picture =
                QPixmap(CommunityCard::fallbackBannerPath(QDateTime::currentMSecsSinceEpoch()));
        // Reached when neither the download nor the numbered resource gave a picture. The gradient
        // and icon are then the whole banner, and the return keeps the violet tint off them.
        if (picture.isNull()) {
            QLinearGradient g(0, 0, width(), height());
            g.setColorAt(0, QColor(0x8B, 0x5C, 0xF6));
            g.setColorAt(1, QColor(0x6D, 0x28, 0xD9));
            p.fillRect(rect(), g);
            const QPixmap icon =
                core::MaterialIcons::pixmap(QStringLiteral("business_center"), 40, Qt::white);
            p.drawPixmap((width() - icon.width()) / 2, (height() - icon.height()) / 2, icon);
            return;
        }
        paintTintedCover(p, rect(), picture, false);
    }

private:
    QCoro::Task<> load(QString address) {
        // The card can be destroyed while the download is running. The guarded pointer turns null
        // in that case, and it has to be tested after the wait before any member is touched.
        QPointer<CommunityBanner> self(this);
        const QPixmap picture = co_await fetchPicture(address);
        // A failed download arrives as a null pixmap and is dropped, which leaves the fallback in
        // place without a needless repaint.
        if (self && !picture.isNull()) {
            m_remote = picture;
            update();
        }
    }
    QPixmap m_remote;
};

CommunityCard::CommunityCard(QString name, QString type, QString country,
                             std::optional<QString> state, std::optional<QString> bannerUrl,
                             bool openForRegistration, std::function<void()> onView,
                             std::function<void()> onJoin, QWidget *parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_open(openForRegistration)
    , m_onView(std::move(onView))
    , m_onJoin(std::move(onJoin)) {
    setObjectName(QStringLiteral("CommunityCard"));
    // A plain QWidget subclass does not paint a style sheet background by itself; without this
    // attribute the white box and its border would be missing.
    setAttribute(Qt::WA_StyledBackground, true);
    setCursor(Qt::PointingHandCursor);
    // The selector goes by object name, so the border and radius apply to the card and are not
    // inherited by the widgets inside it.
    setStyleSheet(QStringLiteral("#CommunityCard{background:white;border:1px solid #E5E7EB;"
                                 "border-radius:16px;}"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 16);
    v->setSpacing(10);
    m_banner = new CommunityBanner(std::move(bannerUrl), this);
    v->addWidget(m_banner);

    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(16, 0, 16, 0);
    inner->setSpacing(8);
    // One line: a long name is cut with an ellipsis and shows whole in the tooltip.
    m_title = new ElidedLabel;
    m_title->setTextFormat(Qt::PlainText);
    // Reads the member because the parameter has already been moved from in the initializer list.
    m_title->setText(m_name);
    m_title->setObjectName(QStringLiteral("communityCardName"));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::Bold);
    m_title->setFont(titleFont);
    m_title->setStyleSheet(QStringLiteral("color:#111827;"));
    m_chip = styledLabel(type,
                         QStringLiteral("background:#EDE9FE;color:#6D28D9;border-radius:10px;"
                                        "padding:3px 10px;font-size:12px;"),
                         QStringLiteral("communityCardType"), false);
    m_titleGrid = new QGridLayout;
    m_titleGrid->setHorizontalSpacing(8);
    inner->addLayout(m_titleGrid);
    // The state follows the country when there is one: "Canada" with "Ontario" becomes "Canada,
    // Ontario", and without a state only "Canada" is shown.
    const QString location = state ? country + QStringLiteral(", ") + *state : country;
    auto *where = styledLabel(QStringLiteral("📍 ") + location,
                              QStringLiteral("color:#6B7280;font-size:13px;"),
                              QStringLiteral("communityCardLocation"), false);
    inner->addWidget(where);
    auto *about = styledLabel(QStringLiteral("A professional ") + type +
                                  QStringLiteral(" community dedicated to serving its members."),
                              QStringLiteral("color:#4B5563;font-size:13px;"),
                              QStringLiteral("communityCardDescription"));
    // Limits the description to about two lines: a line spacing of 17 allows 38 pixels.
    about->setMaximumHeight(about->fontMetrics().lineSpacing() * 2 + 4);
    inner->addWidget(about);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *view = new QPushButton(QStringLiteral("View Community"));
    view->setObjectName(QStringLiteral("viewCommunityButton"));
    view->setStyleSheet(
        QStringLiteral("QPushButton{background:white;color:#7C3AED;border:1px solid "
                       "#7C3AED;border-radius:10px;padding:9px;font-weight:600;}"));
    connect(view, &QPushButton::clicked, this, [this] {
        if (m_onView)
            m_onView();
    });
    auto *join = new QPushButton(QStringLiteral("Join"));
    join->setObjectName(QStringLiteral("joinCommunityButton"));
    join->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;"
                                       "border-radius:10px;padding:9px;font-weight:600;}")
                            .arg(m_open ? QStringLiteral("#7C3AED") : QStringLiteral("#9CA3AF")));
    if (!m_open)
        join->setToolTip(QStringLiteral("Registration closed for this association"));
    // The button stays enabled for a closed association, because a disabled one would swallow the
    // click that opens the explanation. The callback is tested first since calling an empty
    // std::function throws.
    connect(join, &QPushButton::clicked, this, [this] {
        if (!m_open)
            _showRegistrationClosedDialog();
        else if (m_onJoin)
            m_onJoin();
    });
    buttons->addWidget(view, 1);
    buttons->addWidget(join, 1);
    inner->addLayout(buttons);
    if (!m_open) {
        inner->addWidget(styledLabel(QStringLiteral("ⓘ Registration currently closed"),
                                     QStringLiteral("color:#EA580C;font-size:12px;"),
                                     QStringLiteral("registrationClosedNote")));
    }
    v->addLayout(inner);
    // Comes last because it needs the label, the chip and the grid. By now the grid hangs in the
    // card's own layout, so adding the two widgets also makes the card their parent and owner.
    placeTitle();
}

// The remainder runs from 0 to 59 and the banners from 1 to 60, hence the added one: 59 gives
// banner 60, 60 gives banner 1, and 1000 leaves 40 and gives banner 41. The argument must not be
// negative, as a negative remainder would fall below the first banner.
QString CommunityCard::fallbackBannerPath(qint64 epochMs) {
    return bannerPath(int(epochMs % kBannerCount) + 1);
}

QString CommunityCard::shownBanner() const {
    return m_banner->shown();
}

void CommunityCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeTitle();
}

// Makes the card's surface act like "View Community". The buttons accept their own left presses,
// so those do not arrive here. Other mouse buttons, or a card without a view callback, go to the
// base class, which leaves the event to the parent.
void CommunityCard::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && m_onView) {
        m_onView();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Puts the chip beside the name or below it. The 32 stands for the inner layout's side margins of
// 16 each, so a card 432 pixels wide gets one row and one of 431 gets two. Taking a widget out of
// the grid does not delete it, and on the first call, when neither is in the grid yet, the removal
// does nothing.
void CommunityCard::placeTitle() {
    const bool wide = width() - 32 >= wideTitleWidth;
    m_titleGrid->removeWidget(m_title);
    m_titleGrid->removeWidget(m_chip);
    m_title->setMaximumHeight(m_title->fontMetrics().lineSpacing() + 6);
    if (wide) {
        m_titleGrid->addWidget(m_title, 0, 0);
        m_titleGrid->addWidget(m_chip, 0, 1, Qt::AlignRight);
    } else {
        m_titleGrid->addWidget(m_title, 0, 0);
        m_titleGrid->addWidget(m_chip, 1, 0, Qt::AlignLeft);
    }
    setProperty("titleOnOneLine", wide);
}

void CommunityCard::_showRegistrationClosedDialog() {
    showRegistrationClosedDialog(this, m_name);
}

// Static, so that it also works without a card: `context` serves only to find the navigator. That
// search comes before the dialog is created, so the early return leaves no ownerless widget
// behind.
void CommunityCard::showRegistrationClosedDialog(QWidget *context, const QString &name) {
    core::AppNavigator *nav = core::AppNavigator::of(context);
    if (!nav)
        return;
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("registrationClosedDialog"));
    auto *v = new QVBoxLayout(dialog);
    v->setContentsMargins(24, 24, 24, 16);
    v->addWidget(styledLabel(QStringLiteral("ⓘ Registration Closed"),
                             QStringLiteral("font-size:18px;font-weight:700;color:#111827;")));
    v->addWidget(styledLabel(name + QStringLiteral(" is not currently open for registration. "
                                                   "Please check back later."),
                             QStringLiteral("color:#374151;font-size:14px;"),
                             QStringLiteral("registrationClosedText")));
    auto *ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("registrationClosedOk"));
    ok->setFlat(true);
    // The dialog is the connection's context object, so the connection ends with it.
    QObject::connect(ok, &QPushButton::clicked, dialog,
                     [dialog] { membership_ui::closePopup(dialog); });
    v->addWidget(ok, 0, Qt::AlignRight);
    nav->showDialog(dialog);
}

} // namespace kelmar::join_communities
