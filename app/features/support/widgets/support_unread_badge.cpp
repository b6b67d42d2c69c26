/*
 * Mirrors one of two unread-count providers, chosen by the constructor flag, in a small pill
 * label. Each change of the watched provider runs sync(), which reads the state again, turns it
 * into text with countText() and either shows or collapses the label. The constructor also calls
 * sync() itself, so the current state is drawn without waiting for a change.
 */
#include "features/support/widgets/support_unread_badge.h"

#include "core/providers/provider_scope.h"
#include "features/support/providers/support_providers.h"

#include <QGraphicsDropShadowEffect>

namespace kelmar::support {

SupportUnreadBadge::SupportUnreadBadge(bool superAdmin, QWidget *parent)
    : QLabel(parent)
    , m_superAdmin(superAdmin) {
    setObjectName(QStringLiteral("SupportUnreadBadge"));
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("QLabel#SupportUnreadBadge{background:#0A7CFF;color:white;"
                                 "font-size:10px;font-weight:800;border-radius:9px;"
                                 "padding:1px 6px;}"));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(10, 124, 255, 60));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 2);
    setGraphicsEffect(shadow);
    core::ProviderScope &scope = core::ProviderScope::root();
    m_subscription =
        superAdmin
            ? scope.watch(superAdminSupportUnreadCountStreamProvider, this, [this] { sync(); })
            : scope.watch(clientSupportUnreadCountStreamProvider, this, [this] { sync(); });
    sync();
}

QString SupportUnreadBadge::countText(int count) {
    if (count < 1)
        return {};
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

void SupportUnreadBadge::sync() {
    core::ProviderScope &scope = core::ProviderScope::root();
    const core::AsyncValue<int> &state =
        m_superAdmin ? scope.read(superAdminSupportUnreadCountStreamProvider)
                     : scope.read(clientSupportUnreadCountStreamProvider);
    // An error or a load in progress counts as 0, so the badge hides instead of keeping an old
    // number.
    const int count = state.hasError() || state.isLoading() ? 0 : state.valueOr(0);
    const QString text = countText(count);
    setText(text);
    if (text.isEmpty()) {
        // A fixed size of 0 pins both the minimum and the maximum, so the other branch has to
        // raise both before adjustSize() can give the pill a width.
        setFixedSize(0, 0);
        hide();
    } else {
        setMinimumSize(18, 18);
        setMaximumSize(QWIDGETSIZE_MAX, 18);
        adjustSize();
        show();
    }
}

} // namespace kelmar::support
