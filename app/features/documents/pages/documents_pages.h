// The documents pages the dashboards open.
#pragma once

#include "features/documents/pages/all_documents_page.h"
#include "features/documents/pages/upload_document_page.h"
