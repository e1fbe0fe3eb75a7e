/*
 * Builds GTK message and file-chooser dialogs, shows them without an owner window, and reports
 * each one's answer through a callback. Every dialog runs through run_dialog, which connects to
 * the response signal, acts on the first response only, and defers destroying the dialog to an
 * idle callback. File choosers get cancel and accept buttons plus filters from new_chooser;
 * run_chooser turns an accept into the selected filenames and anything else into an empty list.
 * Closures handed to GLib live on the heap and are deleted by the destroy notifiers GLib calls
 * when the handler or idle source is removed.
 */
#include "dialogs.hpp"

#include <gtk/gtk.h>

#include <system_error>

#include "../backend.hpp"
#include "shell/owned.hpp"
#include "shell/context.hpp"

namespace shell::gtk::dialog {

namespace {

using shell::dialog::Filter;
using shell::dialog::MessageKind;

// GTK's own button texts, in the user's language.
const char* gtk_text(const char* text) { return g_dgettext("gtk30", text); }

std::string title_or_product(const AppHandle& app, const std::string& title) {
  // An empty title falls back to the package name, so no dialog is shown untitled.
  return title.empty() ? app.context().package.name : title;
}

// Calls `fn` with each response of the GtkDialog `instance`.
// The closure is freed with the signal handler, when the instance goes.
template <class Fn>
void on_response(gpointer instance, Fn fn) {
  // The unary plus turns each captureless lambda into a plain function pointer, as G_CALLBACK and
  // the destroy notifier require.
  auto call = +[](gpointer, gint response, gpointer data) { (*static_cast<Fn*>(data))(response); };
  auto free = +[](gpointer data, GClosure*) { delete static_cast<Fn*>(data); };
  g_signal_connect_data(instance, "response", G_CALLBACK(call), new Fn(std::move(fn)), free, GConnectFlags{});
}

// Runs `fn` once, when the main loop is idle.
void at_idle(std::move_only_function<void()> fn) {
  using Fn = std::move_only_function<void()>;
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        (*static_cast<Fn*>(data))();
        // G_SOURCE_REMOVE makes GLib drop the source after this one call, and GLib then runs the
        // notifier that deletes the function.
        return G_SOURCE_REMOVE;
      },
      new Fn(std::move(fn)), [](gpointer data) { delete static_cast<Fn*>(data); });
}

void add_button(GtkDialog* dialog, const std::optional<std::string>& label, const char* standard, gint response) {
  if (!label) {
    // Standard texts carry mnemonic underscores, and translating them through GTK's own domain
    // keeps them in the user's language.
    gtk_dialog_add_button(dialog, gtk_text(standard), response);
    return;
  }
  // A caller's text is shown as it is, without mnemonics.
  auto* button = gtk_dialog_add_button(dialog, label->c_str(), response);
  gtk_button_set_use_underline(GTK_BUTTON(button), FALSE);
}

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::warning: return GTK_MESSAGE_WARNING;
    case MessageKind::error: return GTK_MESSAGE_ERROR;
    case MessageKind::info: break;
  }
  // Info and any value outside the switch map to an info message.
  return GTK_MESSAGE_INFO;
}

void add_filters(GtkFileChooser* chooser, const std::vector<Filter>& filters) {
  for (const auto& filter : filters) {
    auto* gtk_filter = gtk_file_filter_new();  // floating; the chooser sinks it
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions)
      gtk_file_filter_add_pattern(gtk_filter, shell::dialog::extension_pattern(extension).c_str());
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

bool names_folder(const std::filesystem::path& path) {
  std::error_code error;
  // The error_code overload turns a missing or unreadable path into false instead of throwing.
  return std::filesystem::is_directory(path, error);
}

Chosen chosen_files(GtkFileChooser* chooser) {
  Chosen chosen;
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* at = names; at; at = at->next) {
    // CString takes ownership of each name and frees it; the list cells themselves are freed once
    // the loop is done.
    CString name(static_cast<gchar*>(at->data));
    chosen.emplace_back(name.get());
  }
  g_slist_free(names);
  return chosen;
}

// Shows a dialog and calls `answer` with its first response. The dialog is
// destroyed afterwards, when the main loop is idle: hidden or destroyed inside
// the key event that answered it, GTK would hand the rest of that event to
// widgets that are gone. A close has GTK destroy it at once; the reference
// held here keeps that second destroy harmless.
template <class Answer>
void run_dialog(GtkWidget* dialog, Answer answer) {
  on_response(dialog, [dialog, answer = std::move(answer), answered = false](gint response) mutable {
    // std::exchange records the answer and returns the previous value, so any later response, such
    // as the close that follows a button, is ignored.
    if (std::exchange(answered, true)) return;
    answer(response);
    // The added reference keeps the widget alive until the idle callback runs, even if GTK
    // destroys it first.
    at_idle([ref = Ref<GtkWidget>::add(dialog)] { gtk_widget_destroy(ref.get()); });
  });
  gtk_window_present(GTK_WINDOW(dialog));
}

GtkWidget* new_chooser(const AppHandle& app, const std::string& title, GtkFileChooserAction action,
                       const std::vector<Filter>& filters) {
  const char* accept = action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Open";
  auto* dialog = gtk_file_chooser_dialog_new(title_or_product(app, title).c_str(), nullptr, action,
                                             gtk_text("_Cancel"), GTK_RESPONSE_CANCEL, gtk_text(accept),
                                             GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  add_filters(GTK_FILE_CHOOSER(dialog), filters);
  return dialog;
}

void run_chooser(GtkWidget* dialog, std::move_only_function<void(Chosen)> done) {
  run_dialog(dialog, [dialog, done = std::move(done)](gint response) mutable {
    // The filenames are read here, while the dialog still exists, because its destruction waits
    // for the idle callback.
    done(response == GTK_RESPONSE_ACCEPT ? chosen_files(GTK_FILE_CHOOSER(dialog)) : Chosen{});
  });
}

}  // namespace

bool available(const AppHandle& app) { return dynamic_cast<GtkBackend*>(app.core().backend) != nullptr; }

void show_message(const AppHandle& app, const shell::dialog::MessageOptions& options, Buttons buttons,
                  std::move_only_function<void(bool)> done) {
  auto* widget =
      gtk_message_dialog_new(nullptr, GtkDialogFlags{}, message_type(options.kind), GTK_BUTTONS_NONE, "%s",
                             options.message.c_str());
  auto* dialog = GTK_DIALOG(widget);
  gtk_window_set_title(GTK_WINDOW(widget), title_or_product(app, options.title).c_str());
  // A yes/no or ok/cancel dialog gets its negative button added before the affirmative one, and
  // that button answers cancel. A close also differs from OK, so it reaches `done` as false.
  if (buttons == Buttons::yes_no) add_button(dialog, options.cancel_label, "_No", GTK_RESPONSE_CANCEL);
  if (buttons == Buttons::ok_cancel) add_button(dialog, options.cancel_label, "_Cancel", GTK_RESPONSE_CANCEL);
  add_button(dialog, options.ok_label, buttons == Buttons::yes_no ? "_Yes" : "_OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);
  run_dialog(widget, [done = std::move(done)](gint response) mutable { done(response == GTK_RESPONSE_OK); });
}

void show_open(const AppHandle& app, const shell::dialog::OpenOptions& options,
               std::move_only_function<void(Chosen)> done) {
  auto* dialog = new_chooser(app, options.title,
                             options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
                             options.filters);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  if (const auto& path = options.default_path) {
    // An existing directory opens the chooser inside it; any other path is preselected as a file.
    if (names_folder(*path))
      gtk_file_chooser_set_current_folder(chooser, path->c_str());
    else
      gtk_file_chooser_set_filename(chooser, path->c_str());
  }
  run_chooser(dialog, std::move(done));
}

void show_save(const AppHandle& app, const shell::dialog::SaveOptions& options,
               std::move_only_function<void(Chosen)> done) {
  auto* dialog = new_chooser(app, options.title, GTK_FILE_CHOOSER_ACTION_SAVE, options.filters);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (const auto& path = options.default_path) {
    // An absolute path to a directory opens the chooser there. Otherwise the path is split: for
    // "/tmp/a.txt" the folder becomes "/tmp" and the name "a.txt", while a relative "out/a.txt"
    // sets only the name "a.txt".
    if (path->is_absolute() && names_folder(*path)) {
      gtk_file_chooser_set_current_folder(chooser, path->c_str());
    } else {
      if (path->is_absolute()) gtk_file_chooser_set_current_folder(chooser, path->parent_path().c_str());
      gtk_file_chooser_set_current_name(chooser, path->filename().c_str());
    }
  }
  run_chooser(dialog, std::move(done));
}

}  // namespace shell::gtk::dialog
