// The NPC dialog navigator: reads a conversation file of tagged text into a
// tree of speaker levels and cues, and walks it as the player picks answers.
// Conditions and code of levels and cues run in the game's scripts.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Code attached to a level, a cue or the dialog's library.
struct TDialogScript {
  std::string code;
  std::string type;  // "CONDITION" marks a condition; any other type runs
  std::string src;   // a library script's LABEL, or a file of the dialog folder
  std::string label;
  bool IsCondition() const { return type == "CONDITION"; }
};

// A level (a speaker's lines or the player's answers) or a cue of a level.
// Levels hold cues; a cue may hold nested levels. The tree owns its children.
struct TDialogElement {
  enum Kind { kLevel, kCue };
  Kind kind = kLevel;
  TDialogElement* parent = nullptr;  // null for the two roots
  std::vector<TDialogScript> scripts;
  std::vector<std::unique_ptr<TDialogElement>> children;
  std::string label, text, at, defaultFile, jump, type, auth;
};

// One speaker named by INCLUDES.
struct TDialogNPC {
  std::string key, first, second, name, duty, head;
};

struct TDialogAnswer {
  std::string text;
  TDialogElement* element = nullptr;  // none for the general answers of a NORMAL file
  std::string type;
};

// What the player sees now: the speaker, its line and the answers.
struct TDialogData {
  TDialogNPC npc;
  std::string cue;
  std::vector<TDialogAnswer> answers;
};

// Load results.
inline constexpr int kDialogLoaded = 0;
inline constexpr int kDialogFileMissing = 255;
inline constexpr int kDialogNoHead = 254;
inline constexpr int kDialogNoDialogTag = 253;
// Asked by a script of the dialog while the navigator runs it: the dialog the
// navigator walks would be freed under it.
inline constexpr int kDialogBusy = 252;

// Bounds the file format does not guard; the excess is dropped with one log line.
inline constexpr size_t kDialogMaxAttributes = 8;
inline constexpr size_t kDialogMaxNPCs = 21;
inline constexpr size_t kDialogMaxAnswers = 21;
inline constexpr size_t kDialogMaxRandomLines = 100;

// Levels nested deeper than this (each LEVEL in a cue of the one before)
// refuse the file with kDialogNoDialogTag: the reader and the tree's freeing
// take a call per level.
inline constexpr int kDialogMaxDepth = 100;

// The fixed answers.
inline constexpr const char* kDialogNext = "Далее...";
inline constexpr const char* kDialogEnd = "Конец диалога.";

// One parsed tag of a dialog file.
struct TDialogTag {
  std::string name;  // upper case
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string content;
  bool malformed = false;  // an attribute value without its closing quote
  // The value of the attribute, "" when absent.
  std::string Attribute(const std::string& attr) const;
};

// Reads the tags of dialog-file lines one after another ("//" comments
// dropped). dialogName names the dialog in the syntax-error log line.
class TDialogTagReader {
 public:
  TDialogTagReader(std::vector<std::string> lines, std::string dialogName);
  // The next tag; false at the end of the lines.
  bool Next(TDialogTag& tag);
  void SetDialogName(const std::string& name) { dialogName_ = name; }

 private:
  std::vector<std::string> lines_;
  size_t line_ = 0;
  std::string rest_;
  bool restValid_ = false;
  std::string dialogName_;
};

class TGameDialog {
 public:
  TGameDialog();
  ~TGameDialog();
  TGameDialog(const TGameDialog&) = delete;
  TGameDialog& operator=(const TGameDialog&) = delete;

  // The folder of dialog files (with its final "/"), set at start-up.
  void SetFolder(const std::string& folder) { folder_ = folder; }
  const std::string& Folder() const { return folder_; }

  // Drops the previous dialog, reads the file of the dialog folder and enters
  // its levels. first and second are the parameters of INCLUDES entries
  // without "=". Answers kDialogLoaded or one of the failure codes (each also
  // written to the log).
  int LoadDialog(const std::string& file, const std::string& first, const std::string& second);
  const TDialogData& GetDialogData() const { return data_; }
  // Picks answer index (from 0); false when the dialog has ended or the
  // answer cannot be chosen.
  bool SelectAnswer(int index);
  // Goes on at the level or cue labelled label: 1, or 0 (reported) when the
  // label is missing.
  int JumpToNextDialog(const std::string& label);

  const std::string& Name() const { return name_; }
  const std::string& Author() const { return author_; }
  const std::string& ChosenType() const { return chosenType_; }
  const TDialogElement& Levels() const { return levels_; }
  const TDialogElement& AnswerLevels() const { return answerLevels_; }
  const std::vector<TDialogScript>& Library() const { return library_; }
  const std::vector<TDialogNPC>& NPCs() const { return npcs_; }

 private:
  void Clear();
  bool ReadIncludes(const std::string& file, const std::string& list, const std::string& first,
                    const std::string& second);
  // The level and what it holds; false when levels nest deeper than
  // kDialogMaxDepth (depth: this level's, from 1).
  bool ReadLevel(TDialogTagReader& r, TDialogElement* parent, const TDialogTag& tag, int depth);

  std::string ScriptText(const TDialogScript& s) const;
  bool RunScript(const TDialogScript& s);
  bool Condition(const TDialogElement& e);
  void RunScripts(const TDialogElement& e);
  std::string Text(TDialogElement& e);

  void Enter(TDialogElement& e);
  void ShowFrom(TDialogElement& cue);
  void Show(TDialogElement& cue);
  void ListAnswers(TDialogElement& level);
  void AddAnswer(TDialogAnswer answer);
  void EndAnswer(TDialogElement& cue, const std::string& type);
  TDialogElement* FindLabel(const std::string& label);

  std::string folder_;
  std::string name_ = "NoName";
  std::string author_ = "unknow";
  TDialogElement levels_;
  TDialogElement answerLevels_;
  std::vector<TDialogScript> library_;
  std::vector<TDialogNPC> npcs_;
  TDialogElement* current_ = nullptr;
  TDialogData data_;
  std::string chosenType_;
  bool answersCut_ = false;
  int running_ = 0;  // depth of the public calls walking the dialog
};

// Replaces each "[name]" of the text, left to right, by the value of the
// scripts' DialogVar(name). The text a replacement puts in is never searched
// again; scanning stops where a "]" comes before the next "[".
std::string ReplaceDialogVars(const std::string& text);

// The game's dialog navigator, made at start-up.
TGameDialog*& GameDialog();
