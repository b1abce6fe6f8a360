"""Walk the tool-link catalogue of a topic (OruPendrel.ToolLink)."""
import os
import tempfile

import win32com.client

# A small resource-link file: the topic's own section, a folder of calculators with links of
# three kinds, a section every topic shows, and one of another program that stays out.
CATALOGUE = r"""<ResourceLinks>
  <section id="Plant.Flowsheet">
    <item id="Manual" title="User manual" type="exec" data="{$EXE}\manual.pdf"/>
    <section id="Calc" title="Calculators" icon="calc">
      <item id="Pump" title="Pump curve" type="tv" data="topic,P1,pump curve"/>
      <item id="Site" title="Supplier site" type="exec:url" data="http://intranet/pumps" icon="Graph"/>
    </section>
  </section>
  <section id="*">
    <section id="Help" title="Help">
      <item id="Wizard" title="Set-up assistant" type="assist" data="setup.xml"/>
    </section>
  </section>
  <section id="Other.*">
    <item id="Hidden" title="Not for this program" type="exec" data="other"/>
  </section>
</ResourceLinks>
"""


def walk(item, depth=0):
    """Prints the links below an item, folders before their contents."""
    for index in range(item.Count):
        child = item.SubItem(index)  # a property with an argument, called like a method
        print("%s%-18s icon %2d  %s" % ("  " * depth, child.Title, child.IconIndex, child.Command or "(folder)"))
        walk(child, depth + 1)


with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, "Plant.ResourceLink")
    with open(path, "w") as f:
        f.write(CATALOGUE)

    link = win32com.client.Dispatch("OruPendrel.ToolLink")
    link.FileName = path
    link.TopicName = "Plant.Flowsheet"
    print("topic:", link.TopicName)
    print("links:", link.Count)

    root = link.RootItem()
    print("root: %r %r %d, %d entries" % (root.Title, root.Command, root.IconIndex, root.Count))
    walk(root)
    print("past the end:", root.SubItem(root.Count))
