"""A 160-bit hash of texts, continued and shown as hexadecimal (OruPendrel.Hash)."""
import win32com.client

hasher = win32com.client.Dispatch("OruPendrel.Hash")
digest = hasher.Hash("abc")
print("Hash('abc') has %d characters" % len(digest))
print("hex:", hasher.HashToString(digest))

# A hash continued with more data: a chain of records, each hash building on the one before.
chain = hasher.Hash("record 1")
for record in ["record 2", "record 3"]:
    chain = hasher.HashAdd(record, chain)
print("chain:", hasher.HashToString(chain))
print("repeatable:", hasher.HashAdd("record 3", hasher.HashAdd("record 2", hasher.Hash("record 1"))) == chain)
print("round trip:", hasher.StringToHash(hasher.HashToString(digest)) == digest)
