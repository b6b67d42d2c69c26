// The documents and project pages the dashboards open.
#pragma once

#include "features/shared/documents/pages/all_documents_page.h"
#include "features/shared/documents/pages/edit_project_page.h"
#include "features/shared/documents/pages/project_detail_page.h"
#include "features/shared/documents/pages/projects_gallery_page.h"
#include "features/shared/documents/pages/projects_list_page.h"
#include "features/shared/documents/pages/upload_document_page.h"
#include "features/shared/documents/pages/upload_project_page.h"
