"""ToolLink late-bound from Python: the catalogue walked through RootItem, Count and SubItem(i)
on small resource-link files, and commands that start nothing."""
import pendrel
import pytest


def catalogue(tmp_path, body, name="links"):
    path = tmp_path / f"{name}.ResourceLink"
    path.write_text(f"<ResourceLinks>{body}</ResourceLinks>")
    return str(path)


def tool_link(path, topic=None):
    link = pendrel.Dispatch("OruPendrel.ToolLink")
    link.FileName = path
    if topic is not None:
        link.TopicName = topic
    return link


def shape(item):
    """(title, command, icon index, children) for a whole subtree."""
    return [(c.Title, c.Command, c.IconIndex, shape(c)) for c in (item.SubItem(i) for i in range(item.Count))]


DOCUMENTS = ('<section id="*"><section id="Docs" title="Documents">'
             '<item id="Manual" title="User manual" type="exec" data="{$EXE}\\manual.pdf"/>'
             '</section></section>')


def test_documents_example(tmp_path):
    link = tool_link(catalogue(tmp_path, DOCUMENTS), "Any.Topic")
    assert link.Count == 1
    root = link.RootItem()
    assert (root.Title, root.Command, root.IconIndex) == ("", "", -1)
    assert shape(root) == [("Documents", "", 15, [("User manual", "exec,{$EXE}\\manual.pdf", 13, [])])]
    assert root.SubItem(1) is None and root.SubItem(-1) is None
    assert root.Icon is None


def test_topics_ids_titles_pruning_and_icons(tmp_path):
    body = ('<section id="A.X"><item id="one" title="One" type="exec" data="1" icon="Graph"/>'
            '<section id="T" title="Tools"><item id="t1" title="T1" type="tv" data="home"/></section></section>'
            '<section id="A.*"><item id="one" title="One again" type="exec" data="2"/>'
            '<item id="url" title="Site" type="exec:url" data="http://x" icon="26"/></section>'
            '<section id="*.Y"><item id="y" title="Why" type="assist" data="w.xml" icon="gears"/></section>'
            '<section id="*"><section id="Other" title="TOOLS" icon="7"><item id="t2" title="T2" type="exec" data="t"/>'
            '</section><section id="Empty" title="Empty"><section id="Inner" title="Inner"/></section></section>')
    path = catalogue(tmp_path, body)
    tree = shape(tool_link(path, "A.X, A.Y").RootItem())
    assert tree == [
        ("One", "exec,1", 7, []),
        ("Tools", "", 15, [("T1", "tv,home", 1, []), ("T2", "exec,t", 13, [])]),
        ("Site", "exec:url,http://x", 6, []),
        ("Why", "assist,w.xml", 16, []),
    ]
    # Counting takes the two topics as one text: only A.* and "*" match it.
    assert tool_link(path, "A.X, A.Y").Count == 3


def test_also_cycle_and_topic_normalisation(tmp_path):
    body = ('<section id="P.T"><item id="r" type="also" data="S"/></section>'
            '<section id="S"><item id="s" title="S link" type="exec" data="s"/>'
            '<item id="back" type="also" data="S"/></section>')
    link = tool_link(catalogue(tmp_path, body), "P.T")
    assert link.Count == 1
    assert shape(link.RootItem()) == [("S link", "exec,s", 13, [])]
    link.TopicName = "Flowsheet"
    assert link.TopicName.endswith(".Flowsheet")


def test_commands_that_start_nothing(tmp_path):
    link = pendrel.Dispatch("OruPendrel.ToolLink")
    assert link.Flags == 1
    assert link.InterfaceList == link.InterfaceList
    for command in ["exec,", "exec:url,", "mailto,a@b", "", "assist,no-such-file.xml"]:
        assert link.ExecCommand(0, command) is False


def test_assistant_that_is_not_installed(tmp_path):
    wizard = tmp_path / "wizard.xml"
    wizard.write_text("<wizard/>")
    link = pendrel.Dispatch("OruPendrel.ToolLink")
    with pytest.raises(pendrel.ComError) as failure:
        link.ExecCommand(0, f"assist,{wizard}")
    assert failure.value.hresult & 0xFFFFFFFF == 0x80040154
