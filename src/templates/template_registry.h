// The process's compiled templates: the list of every Anappdefinition compiled in this process
// (it owns them; they live until the process ends), the current template compiled from the
// file that CurrentAppDefFile names, and the hook through which a long compile yields to its
// host. A template whose compile failed is never kept: a half-built template would print
// wrong charts, so a later request compiles it again.
#pragma once

#include <cstdint>
#include <memory>

#include "support/dsstring.h"
#include "support/ptr_list.h"
#include "templates/appdefinition.h"
#include "templates/archived_copy.h"

namespace talvo {

// Called by the compile passes at each block start; the conduit installs one that gives the
// HotSync Manager time. A null hook does nothing.
using TemplateYieldHook = void (*)();

struct TemplateRegistry {
    PtrList<Anappdefinition, ListOwnership::owning> compiledTemplates;
    const Anappdefinition* currentTemplate = nullptr;  // owned by compiledTemplates
    dsstring currentTemplatePath;                      // CurrentAppDefFile when it was compiled
    bool currentTemplateLoaded = false;
    CurrentTemplateCheck archiveCheck;       // the current template against its archived copy
    bool currentTemplateUnreadable = false;  // see set_current_template_unreadable
    TemplateYieldHook yieldHook = nullptr;
};
TemplateRegistry& template_registry();
// Drops every compiled template and the hook.
void reset_template_registry();

// The current template, compiled from the file that CurrentAppDefFile names on first use in
// the process. Compile and configuration failures propagate; the failed template is dropped.
const Anappdefinition* get_current_template();
// Whether get_current_template has returned a template in this process.
bool current_template_loaded();

// The conduit found the current template file unreadable at the start of its sync, and told
// the user: while this is set, template selection leaves the current template out (its
// records are served by its archived copy) instead of failing for every record. Set again
// at every sync.
void set_current_template_unreadable(bool unreadable);
bool current_template_unreadable();

// Compiles the template file at path into a new Anappdefinition and appends it to the
// compiled-template list; returns it (owned by the list). On failure nothing is appended and
// the failure propagates.
const Anappdefinition* compile_and_register_template(const char* path);
// Appends a compiled template to the list; returns it (owned by the list).
const Anappdefinition* add_compiled_template(std::unique_ptr<Anappdefinition> app);

// Walks the compiled-template list in order, tracing "Checking appdef: filename %s, timet: %d\n"
// for each, and returns the first whose time stamp equals timestamp (tracing "Found a match"),
// or nullptr. The current template is passed over (traced) while it conflicts with its
// archived copy at that time stamp: it is not the template of that stamp's records.
const Anappdefinition* find_compiled_template(std::uint32_t timestamp);

void set_template_yield(TemplateYieldHook hook);
// Calls the installed hook, if any.
void template_yield();

}  // namespace talvo
