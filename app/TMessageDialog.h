// TMessageDialog: the program's message boxes. Four kinds (warning, error,
// information, confirmation), each with a Japanese caption and icon, and
// Japanese buttons: "OK" alone, or "はい" and "いいえ".
//
// Every window shows its messages through Show(). Tests replace the
// presenter to see what would be shown and to answer without a modal loop.
#pragma once

#include <QString>
#include <functional>

class QWidget;

enum class TMessageKind { Warning, Error, Information, Confirmation };
enum class TMessageButtons { Ok, YesNo };
enum class TMessageResult { Ok, Yes, No };

struct TMessageRequest {
  TMessageKind Kind;
  QString Text;
  TMessageButtons Buttons;
};

class TMessageDialog {
 public:
  using TPresenter = std::function<TMessageResult(const TMessageRequest&)>;

  static TMessageResult Show(QWidget* parent, TMessageKind kind, const QString& text,
                             TMessageButtons buttons = TMessageButtons::Ok);
  static bool Confirm(QWidget* parent, const QString& text);  // Yes/No; true on Yes

  // nullptr restores the modal box.
  static void SetPresenter(TPresenter presenter);
  static QString CaptionOf(TMessageKind kind);

 private:
  static TMessageResult ShowModal(QWidget* parent, const TMessageRequest& request);
  static TPresenter& Presenter();
};
