// The small controls of the vote builder. None keeps state of its own: each shows what it is
// given and hands every change back through its callback; the builder stores the change in its
// working draft and redraws.
#pragma once

#include "core/time/zone_table.h"
#include "features/voting/models/vote_draft.h"

#include <QFrame>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kelmar::voting {

// One row of a choice sheet.
struct ChoiceRow {
    QString id;
    QString label;
    QString description; // empty: no description line
};

// A sheet rising from the bottom with a handle, a header (title, optional subtitle, close
// button) and the rows; completes with the tapped row's id, or none when closed otherwise.
QCoro::Task<std::optional<QString>> showChoiceSheet(QWidget *context, QString objectName,
                                                    QString title, QString subtitle,
                                                    QList<ChoiceRow> rows, QString currentId);

// The bordered tile that shows a caption over the current value and opens a sheet on tap.
class SelectorTile final : public QFrame {
    Q_OBJECT
public:
    SelectorTile(const QString &objectName, const QString &caption, const QString &value,
                 const QString &description, std::function<void()> onTap,
                 QWidget *parent = nullptr);
    QString value() const { return m_value; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_value;
    std::function<void()> m_onTap;
};

// Date-time button: shows the label and the value; a tap asks a date, then a time.
class _DateTimeSelector final : public QPushButton {
    Q_OBJECT
public:
    _DateTimeSelector(const QString &label, const zones::WallClockReading &value,
                      std::function<void(zones::WallClockReading)> onChanged, bool compact,
                      QWidget *parent = nullptr);
    // "2026-12-14 09:00:00.000", with three more digits when the microseconds are not zero.
    static QString valueText(const zones::WallClockReading &value);

private:
    QCoro::Task<> pick();
    zones::WallClockReading m_value;
    std::function<void(zones::WallClockReading)> m_onChanged;
};

class _BooleanSettingCard final : public QFrame {
    Q_OBJECT
public:
    _BooleanSettingCard(const QString &title, const QString &subtitle, bool value,
                        std::function<void(bool)> onChanged, bool fullWidth,
                        QWidget *parent = nullptr);
};

class _DynamicOptionsEditor final : public QWidget {
    Q_OBJECT
public:
    // `onEdited` is told of text edits (no rebuild needed), `onChanged` of additions and removals.
    _DynamicOptionsEditor(QList<VoteDraftOption> options,
                          std::function<void(QList<VoteDraftOption>)> onEdited,
                          std::function<void(QList<VoteDraftOption>)> onChanged,
                          QWidget *parent = nullptr);

private:
    QList<VoteDraftOption> m_options;
};

class _DynamicCandidatesEditor final : public QWidget {
    Q_OBJECT
public:
    _DynamicCandidatesEditor(QList<VoteDraftCandidate> candidates,
                             std::function<void(QList<VoteDraftCandidate>)> onEdited,
                             std::function<void(QList<VoteDraftCandidate>)> onChanged,
                             QWidget *parent = nullptr);

private:
    QList<VoteDraftCandidate> m_candidates;
};

class _ReviewRow final : public QWidget {
    Q_OBJECT
public:
    _ReviewRow(const QString &label, const QString &value, QWidget *parent = nullptr);
};

} // namespace kelmar::voting
