// The three template databases of a compiled template as Palm databases, exactly as the
// conduit's download leaves them on the handheld: creator Vsk1, the database's type, flags
// and version 0, the records in download order with attributes 0 and unique ids from 1.
// `talvo compile --pdb` writes them, so a template can be installed without a HotSync.
#pragma once

#include <string>

#include "handheld/palm_database.h"
#include "templates/appdefinition.h"
#include "templates/template_databases.h"

namespace talvo {

// The database of the given kind, dated now.
PalmDatabase template_palm_database(const Anappdefinition& app, const TemplateDatabase& which);

}  // namespace talvo
