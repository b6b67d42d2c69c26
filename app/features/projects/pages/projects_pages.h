// The project pages the dashboards open.
#pragma once

#include "features/projects/pages/edit_project_page.h"
#include "features/projects/pages/project_detail_page.h"
#include "features/projects/pages/projects_gallery_page.h"
#include "features/projects/pages/projects_list_page.h"
#include "features/projects/pages/upload_project_page.h"
