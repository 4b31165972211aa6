#include "templates/template_registry.h"

#include "support/config.h"
#include "support/trace.h"

namespace talvo {

TemplateRegistry& template_registry() {
    static TemplateRegistry registry;
    return registry;
}

void reset_template_registry() {
    TemplateRegistry& registry = template_registry();
    registry.currentTemplate = nullptr;
    registry.compiledTemplates.clear();
    registry.currentTemplatePath.assign("");
    registry.currentTemplateLoaded = false;
    registry.yieldHook = nullptr;
}

const Anappdefinition* compile_and_register_template(const char* path) {
    auto app = std::make_unique<Anappdefinition>();
    app->build(path);
    return add_compiled_template(std::move(app));
}

const Anappdefinition* add_compiled_template(std::unique_ptr<Anappdefinition> app) {
    Anappdefinition* raw = app.get();
    template_registry().compiledTemplates.append(std::move(app));
    return raw;
}

const Anappdefinition* get_current_template() {
    TemplateRegistry& registry = template_registry();
    trace_line("Building Anappdefinition databases");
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

const Anappdefinition* find_compiled_template(std::uint32_t timestamp) {
    auto& list = template_registry().compiledTemplates;
    for (const Anappdefinition* app : list) {
        trace_printf("Checking appdef: filename %s, timet: %d\n", app->fileName.c_str(),
                     app->timeStamp);
        if (static_cast<std::uint32_t>(app->timeStamp) == timestamp) {
            trace_line("Found a match");
            return app;
        }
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
