"""Check digits, grouping, sound-alike keys and similarity of texts (OruPendrel.StringFunctions)."""
import win32com.client

strings = win32com.client.Dispatch("OruPendrel.StringFunctions")
print("check digit of 236:", strings.CheckNumberDigit("236"))
print("grouped:", strings.SpreadNumbersOut("12-34 567x89"))
print("hex grouped:", strings.SpreadHexOut("0a1b2c3d4e5f"))
for word in ["Robert", "Rupert", "Ashcraft"]:
    print("%-9s phonetic %-6s stem %s" % (word, strings.Phonetic(word), strings.Conflate(word)))

# Three out parameters come back as a tuple; placeholders for them may be passed or left out.
hits, misses, score = strings.Match("Pennsylvania", "Pencilvaneya")
print("Match: hits %d, misses %d, score %d%%" % (hits, misses, score))
print("with placeholders:", strings.Match("Pennsylvania", "Pencilvaneya", 0, 0, 0))
print("MatchCalc:", strings.MatchCalc("abc", "ABD", HitFactor=1, MissFactor=1, MatchFactor=0))
