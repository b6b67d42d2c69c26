// The one-line search field of the page kit, with a search icon, the meetings hint and, while it
// holds text, a clear button. Every edit, and the clear button (with an empty text), calls the
// change action with the field's text.
#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;

namespace kelmar {

class MeetingsSearchBar : public QWidget {
    Q_OBJECT
public:
    MeetingsSearchBar(QLineEdit *field, std::function<void(const QString &)> onChanged,
                      QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }

private:
    QLineEdit *m_field;
};

} // namespace kelmar
