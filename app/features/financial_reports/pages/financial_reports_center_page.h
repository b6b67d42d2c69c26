// The financial reports center. They stand in under their own names, built with exactly the
// arguments the callers give, and show their title over the "Coming Soon" card until the feature is
// built.
#pragma once

#include "features/shared/widgets/coming_soon_card.h"

namespace kelmar::financial_reports {

class FinancialReportsCenterPage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit FinancialReportsCenterPage(QWidget *parent = nullptr);
};

} // namespace kelmar::financial_reports
