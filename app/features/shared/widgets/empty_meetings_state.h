// The empty-state panel of the page kit: a violet icon tile, the centred title and message, and
// the button below them when one is given.
#pragma once

#include <QWidget>

namespace kelmar {

class EmptyMeetingsState : public QWidget {
    Q_OBJECT
public:
    EmptyMeetingsState(const QString &title, const QString &message, QWidget *action = nullptr,
                       QWidget *parent = nullptr);
};

using VotingEmptyState = EmptyMeetingsState;

// The loading placeholder of the page kit: grey skeleton blocks while a page loads.
class LoadingMeetingsState : public QWidget {
    Q_OBJECT
public:
    explicit LoadingMeetingsState(QWidget *parent = nullptr);
};

} // namespace kelmar
