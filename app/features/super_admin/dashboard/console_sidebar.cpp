/*
 * Builds the sidebar once from consoleSections() and afterwards only restyles its buttons. The
 * constructor records each button with its index in m_entries, and setSelectedIndex() walks that
 * list to set checks, colours and icons. A press does not move the highlight by itself: it
 * restores the current one and passes the pressed index to the callback, whose owner calls
 * setSelectedIndex() if the selection should change. Section titles and the logo take their theme
 * at construction, while entries read the palette again at each selection.
 */
#include "features/super_admin/dashboard/console_sidebar.h"

#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/super_admin/dashboard/console_navigation.h"
#include "features/support/widgets/support_unread_badge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelmar::super_admin {

namespace {

const QColor kAccent(0x7C, 0x3A, 0xED);

QWidget *logoHeader(bool dark) {
    auto *header = new QWidget;
    header->setFixedHeight(64);
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(20, 0, 20, 0);
    auto *logo = new QLabel;
    logo->setObjectName(QStringLiteral("consoleLogo"));
    const QPixmap image(dark ? QStringLiteral(":/assets/images/kelmar-white.png")
                             : QStringLiteral(":/assets/images/kelmar.png"));
    // A null pixmap means the image could not be loaded; a tinted icon tile then takes its place.
    if (!image.isNull()) {
        // Fits the logo into a 120 by 120 box without distortion: a 600 by 200 image becomes 120
        // by 40.
        logo->setPixmap(image.scaled(120, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        logo->setFixedHeight(60);
    } else {
        logo->setFixedSize(48, 48);
        logo->setAlignment(Qt::AlignCenter);
        logo->setPixmap(
            core::MaterialIcons::icon(QStringLiteral("app_registration"), kAccent).pixmap(24, 24));
        logo->setStyleSheet(QStringLiteral("background:rgba(124,58,237,0.2);border-radius:12px;"));
    }
    h->addWidget(logo);
    h->addStretch();
    return header;
}

} // namespace

Sidebar::Sidebar(int selectedIndex, std::function<void(int)> onItemSelected, QWidget *parent)
    : QWidget(parent)
    , m_selectedIndex(selectedIndex)
    , m_onItemSelected(std::move(onItemSelected)) {
    setObjectName(QStringLiteral("consoleSidebar"));
    const core::AppPalette &p = core::AppTheme::current().palette();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The header sits outside the scroll area, so it stays in place while the entries scroll.
    outer->addWidget(logoHeader(p.isDark()));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget;
    auto *v = new QVBoxLayout(list);
    v->setContentsMargins(12, 4, 12, 16);
    v->setSpacing(2);
    for (const ConsoleSection &section : consoleSections()) {
        auto *title = new QLabel(section.title);
        title->setObjectName(QStringLiteral("consoleSectionTitle"));
        const QColor muted = core::AppTheme::current().palette().mutedText();
        // The colour is written out by channel because name() would drop the alpha.
        title->setStyleSheet(QStringLiteral("color:rgba(%1,%2,%3,%4);font-size:11px;"
                                            "font-weight:600;letter-spacing:0.8px;"
                                            "padding:14px 8px 6px 8px;")
                                 .arg(muted.red())
                                 .arg(muted.green())
                                 .arg(muted.blue())
                                 .arg(muted.alpha()));
        v->addWidget(title);
        for (const ConsoleEntry &item : section.items) {
            auto *button = new QPushButton;
            button->setObjectName(QStringLiteral("consoleEntry_%1").arg(item.index));
            button->setCheckable(true);
            button->setCursor(Qt::PointingHandCursor);
            button->setProperty("consoleLabel", item.label);
            // Kept on the button because setSelectedIndex() draws the icon afresh in another
            // colour and has only the button to start from.
            button->setProperty("consoleIcon", item.icon);
            auto *row = new QHBoxLayout(button);
            row->setContentsMargins(12, 0, 12, 0);
            auto *icon = new QLabel;
            icon->setObjectName(QStringLiteral("entryIcon"));
            // Without this the child labels would receive the mouse events themselves, and presses
            // on the icon or text could miss the button.
            icon->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(icon);
            auto *label = new QLabel(item.label);
            label->setObjectName(QStringLiteral("entryLabel"));
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(label, 1);
            // The badge is chosen by the label text, so renaming this entry in consoleSections()
            // would drop it with no compile error.
            if (item.label == QLatin1String("Support Tickets"))
                row->addWidget(new support::SupportUnreadBadge(true));
            button->setFixedHeight(44);
            const int index = item.index;
            // A checkable button flips its own check before clicked is emitted, so the old
            // selection is put back before the callback runs. With 0 selected, a press on 3 checks
            // entry 3, the restore unchecks it, and the callback gets 3.
            connect(button, &QPushButton::clicked, this, [this, index] {
                // The shell decides what a press selects.
                setSelectedIndex(m_selectedIndex);
                if (m_onItemSelected)
                    m_onItemSelected(index);
            });
            // These are plain pointers for lookup; the buttons belong to the list widget through
            // its layout.
            m_entries.append({item.index, button});
            v->addWidget(button);
        }
    }
    v->addStretch();
    scroll->setWidget(list);
    outer->addWidget(scroll, 1);
    // Runs last because it styles only the buttons already in m_entries; until then they have no
    // icon.
    setSelectedIndex(selectedIndex);
}

// Stores the index without checking it. One that matches no entry, such as 5, leaves every button
// unhighlighted.
void Sidebar::setSelectedIndex(int index) {
    m_selectedIndex = index;
    const core::AppPalette &p = core::AppTheme::current().palette();
    for (const auto &[entryIndex, button] : m_entries) {
        const bool selected = entryIndex == index;
        button->setChecked(selected);
        button->setStyleSheet(
            selected ? QStringLiteral("QPushButton{background:rgba(124,58,237,0.1);"
                                      "border:1px solid rgba(124,58,237,0.3);border-radius:10px;}")
                     : QStringLiteral("QPushButton{background:transparent;border:1px solid "
                                      "transparent;border-radius:10px;}"
                                      "QPushButton:hover{background:rgba(124,58,237,0.05);}"));
        // The inner labels are found by object name, so these names must stay equal to those set
        // in the constructor, or the result is null.
        auto *icon = button->findChild<QLabel *>(QStringLiteral("entryIcon"));
        icon->setPixmap(core::MaterialIcons::icon(button->property("consoleIcon").toString(),
                                                  selected ? kAccent : p.mutedText())
                            .pixmap(22, 22));
        auto *label = button->findChild<QLabel *>(QStringLiteral("entryLabel"));
        label->setStyleSheet(QStringLiteral("font-size:14px;font-weight:%1;color:%2;")
                                 .arg(selected ? 500 : 400)
                                 .arg((selected ? kAccent : p.onSurface).name()));
    }
}

QPushButton *Sidebar::entry(int index) const {
    for (const auto &[entryIndex, button] : m_entries)
        if (entryIndex == index)
            return button;
    // Reached for an index that has no entry, so callers have to check the result.
    return nullptr;
}

} // namespace kelmar::super_admin
