// The sheet in which the last administrator of an association picks the members who become
// administrators before the account can be deleted. Closes with the ticked ids in the order
// they were ticked, or with nothing.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kelmar::profile {

class MemberSelectionSheet final : public QWidget {
    Q_OBJECT
public:
    explicit MemberSelectionSheet(QList<QJsonObject> members, QWidget *parent = nullptr);

    QStringList selectedIds() const { return m_selected; }
    void setSearch(const QString &text);
    void toggle(const QString &memberId);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void sync();
    void fitHeight();

    QList<QJsonObject> m_members;
    QString m_search;
    QStringList m_selected;
    QLineEdit *m_searchField = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QPushButton *m_appoint = nullptr;
};

} // namespace kelmar::profile
