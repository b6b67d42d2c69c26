// The "Coming Soon" card of the dashboards (a section without content yet; the platform console
// draws it dark in both themes, the role dashboards follow the theme), and the page that
// stands in for a feature page until its feature is built: a back button, the page's title and
// the card. Stand-in pages keep the arguments they were built with so that callers can be
// checked.
//
// Object names: "comingSoonCard", "comingSoonPage" (with "pageTitle" and "pageBackButton").
#pragma once

#include <QFrame>
#include <QString>
#include <QWidget>

namespace kelmar {

class ComingSoonCard final : public QFrame {
    Q_OBJECT
public:
    static const QString kTitle;       // "Coming Soon"
    static const QString kDescription; // "This feature is under development"
    enum class Look { themed, alwaysDark };
    explicit ComingSoonCard(QWidget *parent = nullptr)
        : ComingSoonCard(Look::themed, parent) {}
    explicit ComingSoonCard(Look look, QWidget *parent = nullptr);
};

class ComingSoonPage : public QWidget {
    Q_OBJECT
public:
    explicit ComingSoonPage(const QString &title, QWidget *parent = nullptr);
    QString title() const { return m_title; }

private:
    QString m_title;
};

} // namespace kelmar
