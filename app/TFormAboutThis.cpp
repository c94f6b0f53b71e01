/*
 * Builds the about dialog: a read-only text box filled from Description, with its vertical scroll
 * bar always shown, above a single OK button that accepts the dialog.
 */
#include "app/TFormAboutThis.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormAboutThis::TFormAboutThis(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormAboutThis"));
  setWindowTitle(QStringLiteral("トリヴェル手帳について"));
  auto* memo = new QPlainTextEdit(Description(), this);
  memo->setObjectName(QStringLiteral("Memo1"));
  memo->setReadOnly(true);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(memo);
  layout->addWidget(buttons);
  // A fixed size sets both the minimum and the maximum, so the dialog cannot be resized.
  setFixedSize(480, 360);
}

// Returns a fixed Japanese text with one paragraph per area of the program: view method, options,
// export, look and feel, diary and to-do list. Being static, it needs no dialog instance.
QString TFormAboutThis::Description() {
  return QStringLiteral(
      "トリヴェル手帳は、スケジュール・日記・To-Doリストをひとつのウィンドウで扱う"
      "個人用の手帳です。\n\n"
      "■ 表示方法メニュー\n"
      "1日、1週間の労働日、1週間、月単位、タイムグリッド、年間の表示を切り替えます。"
      "日付ナビゲーターとコントロールボックスの表示、スケジュールの表示位置（左側・右側）も"
      "選べます。\n\n"
      "■ オプションメニュー\n"
      "タイムスケール、終日エリア、週の始まりなどの表示を設定します。労働日、働く時間、"
      "ラベル、祝日、フォントもここで設定します。\n\n"
      "■ エクスポート\n"
      "スケジュールをエクセル、テキスト、Html、Xml の形式で書き出します。\n\n"
      "■ ルック＆フィール\n"
      "画面の見た目をフラット、スタンダード、ウルトラフラット、オフィス11、ネイティブから"
      "選べます。\n\n"
      "■ 日記\n"
      "日付ナビゲーターで選んだ日の日記を、コントロールボックスと日記帳ウィンドウで"
      "書くことができます。天気、受信・送信、本文、今日の1枚（画像）を記録できます。\n\n"
      "■ To-Doリスト\n"
      "期限までの日数に応じて色分けされたTo-Doリストで、やることを管理します。\n");
}
