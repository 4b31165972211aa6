#!/usr/bin/perl
# A second reader and writer of Palm database files, Debian's Palm::PDB, for the tests.
#   palm_pdb.pl dump FILE   prints what Palm::PDB reads: one "KEY VALUE" line per header
#                           field, then "record ATTRIBUTES ID HEXDATA" per record
#   palm_pdb.pl make FILE   writes a database with dirty, deleted and private records, a
#                           category and an app-info block
use strict;
use warnings;
use Palm::PDB;
use Palm::Raw;

# The attribute byte as the file holds it, from Palm::PDB's decoded flags.
sub attribute_byte {
    my ($record) = @_;
    my $a = $record->{attributes};
    my $byte = 0;
    $byte |= 0x80 if $a->{Delete};
    $byte |= 0x40 if $a->{Dirty};
    $byte |= 0x20 if $a->{Busy};
    $byte |= 0x10 if $a->{Secret};
    if (($byte & 0xA0) == 0) {
        $byte |= $record->{category} & 0x0F;
    } elsif ($a->{archive}) {
        $byte |= 0x08;
    }
    return $byte;
}

my ($command, $file) = @ARGV;
die "usage: palm_pdb.pl dump|make FILE\n" unless defined $file;

if ($command eq 'dump') {
    my $pdb = Palm::PDB->new;
    $pdb->Load($file) or die "cannot load $file\n";
    print "name $pdb->{name}\n";
    print "type $pdb->{type}\n";
    print "creator $pdb->{creator}\n";
    print "version $pdb->{version}\n";
    print "seed $pdb->{uniqueIDseed}\n";
    print "modnum $pdb->{modnum}\n";
    print "appinfo ", unpack("H*", $pdb->{appinfo} // ""), "\n";
    for my $record (@{$pdb->{records}}) {
        printf "record %d %d %s\n", attribute_byte($record), $record->{id},
            unpack("H*", $record->{data} // "");
    }
} elsif ($command eq 'make') {
    my $pdb = Palm::Raw->new;
    $pdb->{name} = "MD-pat0-Vsk1";
    $pdb->{type} = "Pat0";
    $pdb->{creator} = "Vsk1";
    $pdb->{version} = 1;
    $pdb->{modnum} = 9;
    $pdb->{uniqueIDseed} = 0;
    $pdb->{appinfo} = "app\x00info\xff";
    my @records = (
        [{Dirty => 1}, 0, 0x000101, "first"],
        [{}, 3, 0x000102, "second"],
        [{Dirty => 1, Secret => 1}, 0, 0x000103, "private"],
        [{Dirty => 1}, 0, 0x000104, ""],
        [{Delete => 1, Dirty => 1}, 0, 0x000105, "deleted"],
    );
    for my $r (@records) {
        my $record = $pdb->append_Record;
        $record->{attributes} = $r->[0];
        $record->{category} = $r->[1];
        $record->{id} = $r->[2];
        $record->{data} = $r->[3];
    }
    $pdb->Write($file) or die "cannot write $file\n";
} else {
    die "usage: palm_pdb.pl dump|make FILE\n";
}
