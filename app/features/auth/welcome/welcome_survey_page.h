// The welcome survey an association administrator sees in place of the dashboard until it is
// submitted: a seven-second celebration, five questions whose answers go to
// `survey_responses` (and mark the user's row as done), and a final phase leading to the
// member import or the dashboard. A shower of falling stars and flowers runs behind every
// phase for as long as the page lives.
#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QGridLayout;
class QShowEvent;
class QVBoxLayout;

namespace kelmar {

struct SurveyOption {
    QString value, text, icon;
};

struct SurveyQuestion {
    QString text;
    QString type; // "single_select", "multi_select" or "text"
    QList<SurveyOption> options;
};

struct FallingItem {
    double left = 0;     // percent of the window width
    double duration = 6; // seconds
    double size = 8;     // logical pixels
    QString type;        // "star" or "flower"
    QColor color;
    double rotation = 0; // degrees per 50 pixels of fall
    qint64 createdAt = 0;
};

class WelcomeSurveyPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int narrowWidth = 768;
    static constexpr int totalQuestions = 5;

    // Named intervals, shortened by tests.
    static inline std::chrono::milliseconds celebrationDuration{7000};
    static inline std::chrono::milliseconds showerInterval{400};
    static inline std::chrono::milliseconds errorSnackDuration{3000};
    // Entrance effects of each phase, run when the phase is first shown.
    static inline std::chrono::milliseconds celebrationHeadingScale{1000};
    static inline std::chrono::milliseconds celebrationLineFade{1000};
    static inline std::chrono::milliseconds celebrationLine2Fade{1500};
    static inline std::chrono::milliseconds serviceCardEntrance{400};
    static inline std::chrono::milliseconds surveyHeadingScale{800};
    static inline std::chrono::milliseconds surveyLineFade{800};
    static inline std::chrono::milliseconds questionCardScale{800};
    static inline std::chrono::milliseconds surveyButtonRowFade{500};
    static inline std::chrono::milliseconds optionTileEntrance{300}; // tile 0; later ones longer
    static inline std::chrono::milliseconds optionTileStagger{50};   // added per tile
    static inline std::chrono::milliseconds textAnswerScale{500};
    static inline std::chrono::milliseconds finalHeadingScale{1000};
    static inline std::chrono::milliseconds finalTextFade{1200};
    static inline std::chrono::milliseconds finalButtonsFade{1400};
    static inline std::chrono::milliseconds finalButtonScale{600};

    explicit WelcomeSurveyPage(const QString &associationName, QWidget *parent = nullptr);
    ~WelcomeSurveyPage() override;

    const QString &associationName() const { return m_associationName; }

    int phase() const { return _phase; }
    int currentQuestion() const { return _currentQuestion; }
    bool isSubmitting() const { return _isSubmitting; }
    bool isMobile() const { return _isMobile; }
    const QMap<int, QVariant> &answers() const { return _answers; }
    const QList<FallingItem> &fallingItems() const { return _fallingItems; }
    static const QList<SurveyQuestion> &questions();
    static const QList<QColor> &showerColors();

    void _next();
    void _prev();
    bool _validateCurrent() const;
    QCoro::Task<> _submitSurvey();
    static QString _getIconData(const QString &key);
    // One tick of the shower: new items, then the expired ones removed (`nowMs` for tests).
    void showerTick(qint64 nowMs);
    void addFallingItem(const FallingItem &item) { _fallingItems.append(item); }
    // Where an item stands now: its top edge, whether it is visible, its angle in degrees.
    struct ItemPose {
        double top = 0;
        double left = 0;
        double opacity = 0;
        double angle = 0;
    };
    ItemPose poseOf(const FallingItem &item, qint64 nowMs) const;

    // Answer controls, as a tap on a tile and typing in the text field do.
    void chooseOption(const QString &value);
    void setTextAnswer(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _startCelebration();
    void _startContinuousShower();
    QWidget *_buildCelebrationPhase();
    QWidget *_buildServiceCard(const QString &icon, const QString &name, const QString &desc);
    QWidget *_buildSurveyPhase();
    QWidget *_buildFinalPhase();
    QWidget *_buildAnimatedImportButton();
    QWidget *_buildAnimatedDashboardButton();
    void rebuildAnswerControl();
    void playPhaseEntrance(int phase);
    void playAnswerEntrance();
    void sync();
    void showError(const QString &message);
    QCoro::Task<> goToDashboard();

    QString m_associationName;
    int _phase = 0;
    int _currentQuestion = 1;
    QMap<int, QVariant> _answers;
    bool _isSubmitting = false;
    bool _isMobile = false;
    QList<FallingItem> _fallingItems;
    QRandomGenerator _random;
    QTimer *_celebrationTimer = nullptr;
    QTimer *_flowerTimer = nullptr;
    QTimer *m_frameTimer = nullptr;

    QStackedWidget *m_phases = nullptr;
    QList<QWidget *> m_serviceCards;
    QGridLayout *m_serviceGrid = nullptr;
    QLabel *m_progressText = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_badge = nullptr;
    QLabel *m_questionText = nullptr;
    QWidget *m_answerHost = nullptr;
    QVBoxLayout *m_answerLayout = nullptr;
    QPlainTextEdit *m_textAnswer = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_next = nullptr;
    QWidget *m_nextSpinner = nullptr;
    QWidget *m_finalButtons = nullptr;
    int m_shownQuestion = 0;
    int m_enteredPhase = -1; // the phase whose entrance has run
};

} // namespace kelmar
