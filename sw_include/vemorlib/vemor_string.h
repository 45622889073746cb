// CVemorString: a heap text with its length, used by the report writer for
// headings, rules and composed lines. Copies own their text.
#pragma once

class CVemorString {
public:
    CVemorString() = default;
    CVemorString(char c, int n);
    CVemorString(const char* text);  // NOLINT: converts like the texts it stands for
    CVemorString(const char* text, int n);
    CVemorString(const CVemorString& other);
    CVemorString(CVemorString&& other) noexcept;
    ~CVemorString();

    CVemorString& operator=(const CVemorString& other);
    CVemorString& operator=(CVemorString&& other) noexcept;
    CVemorString& operator+=(const CVemorString& other);

    // Pointer to character i (0 <= i <= Length(); Length() is the terminator).
    char* At(int i);
    const char* At(int i) const;
    // The text, never null: an empty string gives "".
    const char* Text() const;
    int Length() const { return length_; }

    int Find(char c) const;
    void TrimLeft();
    void TrimRight();
    // Cuts the text at the first "//".
    void StripComment();

    CVemorString Left(int n, bool pad) const;
    CVemorString Right(int n, bool pad) const;
    CVemorString Center(int width) const;

    // 1, -1 or 0: the longer text is the greater; texts of equal length compare
    // character by character as signed characters.
    int Compare(const CVemorString& other) const;
    int CompareNoCase(const CVemorString& other) const;
    int CompareNumber(int value) const;

private:
    // Takes n characters from text (null: n copies of fill); false when memory runs out.
    bool Build(const char* text, int n, char fill);
    void Cut(int at, int n);
    int CompareWith(const CVemorString& other, bool foldCase) const;

    int length_ = 0;
    char* text_ = nullptr;
};
