// The public sign-up page on which a visitor registers a new association with its first
// administrator. Only a frame: a branding half beside the form on wide windows, the logo above
// the form on narrow ones. All input, validation and submission belong to RegistrationForm.
#pragma once

#include <QWidget>

class QStackedLayout;
class QScrollArea;

namespace kelmar {

class RegistrationForm;

class RegistrationPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideWidth = 900;

    explicit RegistrationPage(QWidget *parent = nullptr);
    ~RegistrationPage() override;

    bool isWideLayout() const { return m_wide; }
    // The uniform scale of the branding panel (1 when it fits the half's height).
    qreal brandingScale() const;
    RegistrationForm *form() const { return m_form; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_buildDesktopLayout();
    QWidget *_buildMobileLayout();
    QWidget *_buildDesktopBrandingBackground();
    QWidget *_buildBrandingPanel();
    QWidget *_buildFeatureItem(const QString &icon, const QString &title, const QString &text);
    void chooseLayout();

    bool m_wide = true;
    RegistrationForm *m_form = nullptr;
    QStackedLayout *m_layouts = nullptr;
    QWidget *m_desktop = nullptr;
    QWidget *m_mobile = nullptr;
    QScrollArea *m_desktopScroll = nullptr;
    QScrollArea *m_mobileScroll = nullptr;
    QWidget *m_panelHolder = nullptr;
    QWidget *m_formSlotDesktop = nullptr;
    QWidget *m_formSlotMobile = nullptr;
};

} // namespace kelmar
