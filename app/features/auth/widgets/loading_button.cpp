/*
 * Lays a ring and an optional text over a push button and swaps them with the label as loading
 * starts and ends. The overlay is a child that no layout of the button manages, so it is centred
 * by hand after a change of loading state and after a resize. The label is kept aside in a member,
 * as the button's own text is emptied meanwhile.
 */
#include "features/auth/widgets/loading_button.h"

#include "core/theme/app_typography.h"
#include "features/auth/widgets/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kelmar::auth {

LoadingButton::LoadingButton(const QString &objectName, const QString &label, QWidget *parent)
    : QPushButton(label, parent)
    , m_label(label) {
    setObjectName(objectName);
    setFont(core::AppTypography::font(16, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #7C3AED; color: white; border-radius: 12px;"
        " padding: 0px 20px; }"
        " QPushButton:hover { background-color: #8B4CF0; }"
        " QPushButton:disabled { background-color: rgba(124, 58, 237, 150); color: white; }"));
    m_busy = new QWidget(this);
    m_busy->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(m_busy);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_ring = new ProgressRing(Qt::white, 20, m_busy);
    row->addWidget(m_ring);
    m_busyText = new QLabel(m_busy);
    m_busyText->setObjectName(objectName + QStringLiteral("BusyText"));
    m_busyText->setFont(font());
    m_busyText->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"));
    row->addWidget(m_busyText);
    m_busy->hide();
}

void LoadingButton::setLoading(bool loading, const QString &loadingText) {
    m_loading = loading;
    setEnabled(!loading);
    setText(loading ? QString() : m_label);
    // Text and visibility are settled before placeBusy measures the overlay; a hidden text takes
    // no room, so the ring alone is centred.
    m_busyText->setText(loadingText);
    m_busyText->setVisible(!loadingText.isEmpty());
    m_busy->setVisible(loading);
    placeBusy();
}

void LoadingButton::resizeEvent(QResizeEvent *event) {
    QPushButton::resizeEvent(event);
    placeBusy();
}

void LoadingButton::placeBusy() {
    m_busy->adjustSize();
    const QSize s = m_busy->sizeHint();
    // A 400 x 48 button with a 120 x 20 overlay puts it at (140, 14).
    m_busy->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(),
                        s.height());
}

} // namespace kelmar::auth
