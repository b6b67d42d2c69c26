#pragma once
#include <QWidget>
namespace kelmar {
class WelcomeSurveyPage : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeSurveyPage(QString associationName, QWidget *parent = nullptr);
    QString associationName;
};
} // namespace kelmar
