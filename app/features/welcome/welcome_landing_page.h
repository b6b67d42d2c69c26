// The public start page: whoever is not signed in sees it. It presents the platform over a
// slideshow of faint pictures and offers three ways on, each replacing this page: sign in,
// register a new association, or browse the public directory of associations.
#pragma once

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QBoxLayout;
class QTimer;
class QVariantAnimation;

namespace kelmar {

class WelcomeLandingPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int compactWidth = 600;
    static inline const QStringList slides = {
        QStringLiteral(":/assets/views/view1.png"), QStringLiteral(":/assets/views/view2.png"),
        QStringLiteral(":/assets/views/view3.png"), QStringLiteral(":/assets/views/view4.png"),
        QStringLiteral(":/assets/views/view5.png"), QStringLiteral(":/assets/views/view6.png"),
        QStringLiteral(":/assets/views/view7.png")};
    static inline const QString openFailedText =
        QStringLiteral("Unable to open this page right now.");

    // Named intervals, shortened by tests.
    static inline std::chrono::milliseconds slideInterval{8000};
    static inline std::chrono::milliseconds slideFade{2000};
    static inline std::chrono::milliseconds contentFade{1000};
    static inline std::chrono::milliseconds pageTransition{300};

    explicit WelcomeLandingPage(QWidget *parent = nullptr);
    ~WelcomeLandingPage() override;

    int currentSlide() const { return m_index; }
    bool isCompact() const { return width() < compactWidth; }
    bool isSlideshowRunning() const;
    // How many slides the preloading has decoded so far.
    int preloadedCount() const { return m_preloaded; }
    // Whether slide `index` could be decoded (false: the fallback gradient is drawn).
    bool slideLoaded(int index) const;

    void _startSlideshow();
    QCoro::Task<> _preloadImages();
    void _navigateWithTransition(QWidget *page);
    void _navigateToLogin();
    void _navigateToSignUp();
    void _navigateToCommunities();
    QCoro::Task<> _openPolicyUrl(QUrl address);

    static QUrl termsUrl();
    static QUrl privacyUrl();

signals:
    void slideChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The slides are decoded at 1 / slideScale of their size.
    static constexpr int slideScale = 3;

    void _releaseSlides();
    void tick();
    void sync();
    QImage slideImage(int index);
    void paintSlide(class QPainter &p, int index, qreal opacity);

    int m_index = 0;
    int m_previous = -1;
    qreal m_fade = 1.0; // progress of the incoming slide
    QTimer *m_slideshow = nullptr;
    QVariantAnimation *m_slideAnimation = nullptr;
    QVariantAnimation *m_fadeController = nullptr;
    QGraphicsOpacityEffect *m_fadeAnimation = nullptr;
    bool m_preloadStarted = false;
    int m_preloaded = 0;
    QList<QImage> m_cache;
    QList<bool> m_decoded;

    QWidget *m_content = nullptr;
    QLabel *m_headline = nullptr;
    QLabel *m_subheadline = nullptr;
    QBoxLayout *m_buttons = nullptr;
    QList<QPushButton *> m_buttonList;
};

} // namespace kelmar
