// The console home's grid of four platform figures and its card. The grid watches the figures'
// provider: "--" while they first load, "Error" after a failed load, the kept figures during a
// reload.
//
// Object names: "metricsGrid"; each card "metricCard" with "metricValue" and "metricTitle".
#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

#include "core/providers/subscription.h"

class QLabel;
class QHBoxLayout;
class QScrollArea;

namespace kelmar::super_admin {

class MetricCard final : public QFrame {
    Q_OBJECT
public:
    MetricCard(const QString &title, const QString &icon, const QColor &accent, double trend,
               QWidget *parent = nullptr);
    void setValue(const QString &value);
    QString value() const;
    QString title() const { return m_title; }
    // "12.5%": the trend's absolute value with one decimal.
    static QString trendText(double trend);

private:
    QString m_title;
    QLabel *m_value;
};

class MetricsGrid final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 768;

    explicit MetricsGrid(QWidget *parent = nullptr);
    // The four texts shown, in card order.
    QStringList values() const;
    void setCompact(bool compact, int windowWidth);

private:
    void sync();

    QList<MetricCard *> m_cards;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    QScrollArea *m_scroll;
    bool m_compact = false;
    core::Subscription m_watch;
};

} // namespace kelmar::super_admin
