// The element table: 105 rows in their fixed order. Rows 2 and 3 are the hydrogen isotopes, so
// from row 4 on a row's index is the atomic number plus 2. Weights are the doubles nearest the
// decimals shown, in grams per mole; names are in British form.
#include "chem/element_table.h"

namespace pendrel::chem {

// Order is the contract: FindElement returns position plus one and ElementWeight reads index minus
// one, so inserting, removing or moving a row renumbers every later element. For example, Carbon
// sits at position 7, index 8, which is atomic number 6 plus 2. FindElement compares texts of one
// or two characters with Symbol and longer texts with Name, ignoring case, so a symbol here must
// stay one or two letters and a name at least three. The "Sulfur" spelling is looked up as the
// name "Sulphur", so that name must stay as written.
const std::array<TElement, kElementCount> ElementTable = {{
    {"H", "Hydrogen", 1.0079},  // 1
    {"D", "Deuterium", 2.0158},  // 2
    {"T", "Tritium", 3.0237},  // 3
    {"He", "Helium", 4.0026},  // 4
    {"Li", "Lithium", 6.941},  // 5
    {"Be", "Beryllium", 9.0122},  // 6
    {"B", "Boron", 10.81},  // 7
    {"C", "Carbon", 12.011},  // 8
    {"N", "Nitrogen", 14.0067},  // 9
    {"O", "Oxygen", 15.9994},  // 10
    {"F", "Fluorine", 18.9984},  // 11
    {"Ne", "Neon", 20.179},  // 12
    {"Na", "Sodium", 22.9898},  // 13
    {"Mg", "Magnesium", 24.305},  // 14
    {"Al", "Aluminium", 26.9815},  // 15
    {"Si", "Silicon", 28.086},  // 16
    {"P", "Phosphorus", 30.9738},  // 17
    {"S", "Sulphur", 32.06},  // 18
    {"Cl", "Chlorine", 35.453},  // 19
    {"Ar", "Argon", 39.948},  // 20
    {"K", "Potassium", 39.098},  // 21
    {"Ca", "Calcium", 40.08},  // 22
    {"Sc", "Scandium", 44.9559},  // 23
    {"Ti", "Titanium", 47.9},  // 24
    {"V", "Vanadium", 50.941},  // 25
    {"Cr", "Chromium", 51.996},  // 26
    {"Mn", "Manganese", 54.938},  // 27
    {"Fe", "Iron", 55.847},  // 28
    {"Co", "Cobalt", 58.9332},  // 29
    {"Ni", "Nickel", 58.7},  // 30
    {"Cu", "Copper", 63.546},  // 31
    {"Zn", "Zinc", 65.38},  // 32
    {"Ga", "Gallium", 69.72},  // 33
    {"Ge", "Germanium", 72.59},  // 34
    {"As", "Arsenic", 74.9216},  // 35
    {"Se", "Selenium", 78.96},  // 36
    {"Br", "Bromine", 79.909},  // 37
    {"Kr", "Krypton", 83.8},  // 38
    {"Rb", "Rubidium", 85.4678},  // 39
    {"Sr", "Strontium", 87.62},  // 40
    {"Y", "Yttrium", 88.9059},  // 41
    {"Zr", "Zirconium", 91.22},  // 42
    {"Nb", "Niobium", 92.9064},  // 43
    {"Mo", "Molybdenum", 95.94},  // 44
    {"Tc", "Technetium", 98.9062},  // 45
    {"Ru", "Ruthenium", 101.07},  // 46
    {"Rh", "Rhodium", 102.9055},  // 47
    {"Pd", "Palladium", 106.4},  // 48
    {"Ag", "Silver", 107.868},  // 49
    {"Cd", "Cadmium", 112.4},  // 50
    {"In", "Indium", 114.82},  // 51
    {"Sn", "Tin", 118.69},  // 52
    {"Sb", "Antimony", 121.75},  // 53
    {"Te", "Tellurium", 127.6},  // 54
    {"I", "Iodine", 126.9045},  // 55
    {"Xe", "Xenon", 131.3},  // 56
    {"Cs", "Caesium", 132.9054},  // 57
    {"Ba", "Barium", 137.34},  // 58
    {"La", "Lanthanum", 138.9055},  // 59
    {"Ce", "Cerium", 140.12},  // 60
    {"Pr", "Praseodymium", 140.907},  // 61
    {"Nd", "Neodymium", 144.24},  // 62
    {"Pm", "Promethium", 145.0},  // 63
    {"Sm", "Samarium", 150.4},  // 64
    {"Eu", "Europium", 151.96},  // 65
    {"Gd", "Gadolinium", 157.25},  // 66
    {"Tb", "Terbium", 158.9254},  // 67
    {"Dy", "Dysprosium", 162.5},  // 68
    {"Ho", "Holmium", 164.9304},  // 69
    {"Er", "Erbium", 167.26},  // 70
    {"Tm", "Thulium", 168.9342},  // 71
    {"Yb", "Ytterbium", 173.04},  // 72
    {"Lu", "Lutetium", 174.97},  // 73
    {"Hf", "Hafnium", 178.49},  // 74
    {"Ta", "Tantalum", 180.9479},  // 75
    {"W", "Tungsten", 183.85},  // 76
    {"Re", "Rhenium", 186.207},  // 77
    {"Os", "Osmium", 190.2},  // 78
    {"Ir", "Iridium", 192.22},  // 79
    {"Pt", "Platinum", 195.09},  // 80
    {"Au", "Gold", 196.9665},  // 81
    {"Hg", "Mercury", 200.59},  // 82
    {"Tl", "Thallium", 204.37},  // 83
    {"Pb", "Lead", 207.2},  // 84
    {"Bi", "Bismuth", 208.9804},  // 85
    {"Po", "Polonium", 209.0},  // 86
    {"At", "Astatine", 210.0},  // 87
    {"Rn", "Radon", 222.0},  // 88
    {"Fr", "Francium", 223.0},  // 89
    {"Ra", "Radium", 226.0254},  // 90
    {"Ac", "Actinium", 227.0},  // 91
    {"Th", "Thorium", 232.0381},  // 92
    {"Pa", "Protactinium", 231.0359},  // 93
    {"U", "Uranium", 238.029},  // 94
    {"Np", "Neptunium", 237.0482},  // 95
    {"Pu", "Plutonium", 244.0},  // 96
    {"Am", "Americium", 243.0},  // 97
    {"Cm", "Curium", 247.0},  // 98
    {"Bk", "Berkelium", 247.0},  // 99
    {"Cf", "Californium", 251.0},  // 100
    {"Es", "Einsteinium", 254.0},  // 101
    {"Fm", "Fermium", 257.0},  // 102
    {"Md", "Mendelevium", 258.0},  // 103
    {"No", "Nobelium", 259.0},  // 104
    {"Lr", "Lawrencium", 260.0},  // 105
}};

}  // namespace pendrel::chem
