/*
 * Keeps the compiled templates of the process in one shared registry and finds them again by time
 * stamp. The current template is compiled on first request and appended to the same list as the
 * others, so one walk of that list covers both. Callers get raw pointers to objects the list owns,
 * which stay valid until reset_template_registry clears it.
 */
#include "templates/template_registry.h"

#include "base/terminal_text.h"
#include "support/config.h"
#include "support/trace.h"

namespace talvo {

TemplateRegistry& template_registry() {
    static TemplateRegistry registry;
    return registry;
}

void reset_template_registry() {
    TemplateRegistry& registry = template_registry();
    // Cleared before the list, so that it never points at a destroyed template.
    registry.currentTemplate = nullptr;
    registry.compiledTemplates.clear();
    registry.currentTemplatePath.assign("");
    registry.currentTemplateLoaded = false;
    registry.archiveCheck = CurrentTemplateCheck();
    registry.currentTemplateUnreadable = false;
    registry.yieldHook = nullptr;
}

const Anappdefinition* compile_and_register_template(const char* path) {
    auto app = std::make_unique<Anappdefinition>();
    // If build throws, the unique_ptr frees the half-built template before the list is touched.
    app->build(path);
    return add_compiled_template(std::move(app));
}

const Anappdefinition* add_compiled_template(std::unique_ptr<Anappdefinition> app) {
    // Taken before the move, which leaves app empty.
    Anappdefinition* raw = app.get();
    template_registry().compiledTemplates.append(std::move(app));
    return raw;
}

const Anappdefinition* get_current_template() {
    TemplateRegistry& registry = template_registry();
    trace_line("Building Anappdefinition databases");
    // A compile that throws leaves this pointer null, so the next call reads the path and tries
    // again.
    if (registry.currentTemplate == nullptr) {
        config_get_current_app_def_file(registry.currentTemplatePath);
        registry.currentTemplate =
            compile_and_register_template(registry.currentTemplatePath.c_str());
    }
    registry.currentTemplateLoaded = true;
    return registry.currentTemplate;
}

bool current_template_loaded() {
    return template_registry().currentTemplateLoaded;
}

void set_current_template_unreadable(bool unreadable) {
    template_registry().currentTemplateUnreadable = unreadable;
}

bool current_template_unreadable() {
    return template_registry().currentTemplateUnreadable;
}

const Anappdefinition* find_compiled_template(std::uint32_t timestamp) {
    TemplateRegistry& registry = template_registry();
    const CurrentTemplateCheck* conflict = current_template_conflict();
    for (const Anappdefinition* app : registry.compiledTemplates) {
        trace_printf("Checking appdef: filename %s, timet: %d\n",
                     escape_control_bytes(app->fileName.c_str()).c_str(), app->timeStamp);
        // The stored stamp is signed and the wanted one unsigned: a stored -2 matches 4294967294.
        if (static_cast<std::uint32_t>(app->timeStamp) != timestamp) {
            continue;
        }
        // Passing over only continues the walk, so another template with the same stamp, such as
        // an archived copy already compiled, can still match.
        if (app == registry.currentTemplate && registry.currentTemplateUnreadable) {
            trace_line("Passed over: the current template file cannot be read now");
            continue;
        }
        if (app == registry.currentTemplate && conflict != nullptr &&
            conflict->timeStamp == timestamp) {
            trace_line("Passed over: changed without a new VKTIMESTAMP, the archived copy serves");
            continue;
        }
        trace_line("Found a match");
        return app;
    }
    return nullptr;
}

void set_template_yield(TemplateYieldHook hook) {
    template_registry().yieldHook = hook;
}

void template_yield() {
    TemplateYieldHook hook = template_registry().yieldHook;
    if (hook != nullptr) {
        hook();
    }
}

}  // namespace talvo
