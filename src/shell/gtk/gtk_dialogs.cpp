// Native message and file dialogs for the pages, and the clipboard. Main thread.
#include <filesystem>
#include <utility>

#include "shell/gtk/gtk_shell_impl.hpp"

namespace calderix {

namespace {

// Hands a heap-held callback to a signal; the closure frees it with the connection.
template <class F>
void connect_once(gpointer instance, const char* signal, F* heap_fn, GCallback cb) {
  // The callback lives as long as the connection, so it is freed even when the signal never fires,
  // and handlers must not delete it. Nothing here disconnects after the first signal; the handlers
  // below end their dialog instead.
  g_signal_connect_data(instance, signal, cb, heap_fn, [](gpointer p, GClosure*) { delete static_cast<F*>(p); },
                        GConnectFlags(0));
}

}  // namespace

void GtkShell::Impl::message_dialog(const MessageDialog& dialog, std::function<void(bool ok)> done) {
  GtkMessageType type = dialog.confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO;
  // Kind outranks confirm for the icon only: a confirm dialog of kind Warning looks like a warning
  // but still gets its Cancel button.
  if (dialog.kind == DialogKind::Warning) type = GTK_MESSAGE_WARNING;
  if (dialog.kind == DialogKind::Error) type = GTK_MESSAGE_ERROR;
  // A window that is missing or hidden is not used as parent, and the dialog then stands on its
  // own.
  GtkWindow* parent = window && gtk_widget_get_visible(GTK_WIDGET(window)) ? window : nullptr;
  // "%s": the message is plain text, never a format or markup.
  GtkWidget* box = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          type, GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
  gtk_window_set_title(GTK_WINDOW(box), dialog.title.c_str());
  if (dialog.confirm) {
    // An underscore in a label marks the keyboard mnemonic, in the fallback texts as in the
    // caller's own.
    gtk_dialog_add_button(GTK_DIALOG(box), dialog.cancel_label.empty() ? "_Cancel" : dialog.cancel_label.c_str(),
                          GTK_RESPONSE_CANCEL);
  }
  gtk_dialog_add_button(GTK_DIALOG(box), dialog.ok_label.empty() ? "_OK" : dialog.ok_label.c_str(), GTK_RESPONSE_OK);
  using Done = std::function<void(bool)>;
  connect_once(box, "response", new Done(std::move(done)),
               G_CALLBACK(+[](GtkDialog* d, gint response, gpointer p) {
                 // Moved out before the dialog is destroyed, because the heap copy goes with the
                 // connection.
                 Done f = std::move(*static_cast<Done*>(p));
                 gtk_widget_destroy(GTK_WIDGET(d));
                 // Closing the dialog with Escape or the window button gives another response
                 // code, so it answers false just like Cancel.
                 if (f) f(response == GTK_RESPONSE_OK);
               }));
  gtk_widget_show(box);
}

void GtkShell::Impl::file_dialog(const FileDialog& dialog,
                                 std::function<void(std::optional<std::vector<std::string>>)> done) {
  // An answer set beforehand is used up by one call and handed over at once, with no dialog shown.
  // It is cleared before done runs, so done may set the next one.
  if (next_dialog_answer) {
    std::optional<std::vector<std::string>> paths = std::exchange(next_dialog_answer, std::nullopt);
    if (done) done(std::move(paths));
    return;
  }
  // Save wins over directory when both are set.
  const GtkFileChooserAction action = dialog.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : dialog.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                         : GTK_FILE_CHOOSER_ACTION_OPEN;
  // The dialog keeps its own reference until it answers.
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(dialog.title.empty() ? nullptr : dialog.title.c_str(), window, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  // GTK does not allow multiple selection in a save dialog, so save overrides the caller's wish.
  gtk_file_chooser_set_select_multiple(chooser, dialog.multiple && !dialog.save);
  if (dialog.save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (!dialog.default_path.empty()) {
    const std::filesystem::path path(dialog.default_path);
    // For "/home/u/report.txt" the dialog starts in "/home/u", and a save dialog also proposes
    // "report.txt". A bare file name leaves the folder alone, and a path ending in a slash
    // proposes no name.
    if (path.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
    if (dialog.save && path.has_filename()) gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
  }
  for (const auto& filter : dialog.filters) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, filter.name.c_str());
    // The extension "pdf" becomes the pattern "*.pdf", while "*" alone matches every file.
    for (const auto& ext : filter.extensions) gtk_file_filter_add_pattern(f, ext == "*" ? "*" : ("*." + ext).c_str());
    gtk_file_chooser_add_filter(chooser, f);
  }
  using Done = std::function<void(std::optional<std::vector<std::string>>)>;
  connect_once(native, "response", new Done(std::move(done)),
               G_CALLBACK(+[](GtkNativeDialog* n, gint response, gpointer p) {
                 // Takes over the reference that came from creating the dialog. Being declared
                 // first it is released last, after the callback has run.
                 GObjectPtr<GtkNativeDialog> owned(n);
                 Done f = std::move(*static_cast<Done*>(p));
                 std::optional<std::vector<std::string>> paths;
                 if (response == GTK_RESPONSE_ACCEPT) {
                   // An accepted dialog gives a list and a cancelled one leaves none, so the
                   // caller can tell them apart.
                   paths.emplace();
                   GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(n));
                   for (GSList* it = files; it; it = it->next) {
                     paths->emplace_back(static_cast<char*>(it->data));
                     // GTK hands over both the names and the list, so each name is copied and
                     // freed here and the list nodes after the loop.
                     g_free(it->data);
                   }
                   g_slist_free(files);
                 }
                 if (f) f(std::move(paths));
               }));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void GtkShell::Impl::set_clipboard_text(const std::string& text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
  // Asks the clipboard manager to keep the text, so that it can still be pasted after the program
  // has ended.
  gtk_clipboard_store(clipboard);
}

}  // namespace calderix
