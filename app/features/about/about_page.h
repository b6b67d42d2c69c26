// The public page that presents the platform: purpose, eight principles, four headline
// figures, four trust commitments and a closing call to action. It reads and stores nothing;
// both of its controls close it.
#pragma once

#include <QList>
#include <QWidget>

class QGridLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kelmar {

class AboutPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int narrowWidth = 800;
    static constexpr int expandedHeaderHeight = 300;
    static constexpr int narrowExpandedHeaderHeight = 280;
    static constexpr int collapsedHeaderHeight = 56;

    explicit AboutPage(QWidget *parent = nullptr);
    ~AboutPage() override;

    bool isNarrow() const { return width() < narrowWidth; }
    int headerHeight() const;
    // Columns the principle cards and the figures are laid out in now.
    int principleColumns() const { return m_principleColumns; }
    int statColumns() const { return m_statColumns; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_buildMissionSection(bool narrow);
    QWidget *_buildWhyChooseSection(bool narrow);
    QWidget *_buildPrincipleCard(const QString &icon, const QString &title, const QString &text,
                                 const QString &badge);
    QWidget *_buildStatsSection(bool narrow);
    QWidget *_buildStatItem(const QString &value, const QString &label);
    QWidget *_buildTrustSection(bool narrow);
    QWidget *_buildTrustCard(const QString &icon, const QString &title, const QString &text);
    QWidget *_buildFinalCTA(bool narrow);
    void close_();
    void sync();
    void placeHeader();

    QScrollArea *m_scroll = nullptr;
    QWidget *m_header = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QList<QLabel *> m_sizedLabels;
    QList<QWidget *> m_principles;
    QList<QWidget *> m_stats;
    QList<QWidget *> m_trust;
    QGridLayout *m_principleGrid = nullptr;
    QGridLayout *m_statGrid = nullptr;
    QGridLayout *m_trustGrid = nullptr;
    QWidget *m_narrowText = nullptr;
    QWidget *m_getStarted = nullptr;
    int m_principleColumns = 0;
    int m_statColumns = 0;
    int m_trustColumns = 0;
    bool m_narrow = false;
    bool m_built = false;
};

} // namespace kelmar
