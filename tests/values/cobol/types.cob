      *> Writes a few records holding one field of each numeric storage
      *> form GnuCOBOL can write, and DISPLAYs every field, so that Orla's
      *> value tests can decode the bytes and compare them with what the
      *> COBOL runtime itself shows. Run by ./generate; its output files
      *> are committed.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ORLA-TYPES.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT TYPES-FILE ASSIGN TO "types.dat"
               ORGANIZATION RECORD SEQUENTIAL.
       DATA DIVISION.
       FILE SECTION.
       FD  TYPES-FILE.
       01  TYPES-REC.
           05 Z-UNS    PIC 9(5)V99.
           05 Z-TRL    PIC S9(5)V99.
           05 Z-LEAD   PIC S9(5)V99 SIGN LEADING.
           05 Z-LSEP   PIC S9(5)V99 SIGN LEADING SEPARATE.
           05 Z-TSEP   PIC S9(5)V99 SIGN TRAILING SEPARATE.
           05 Z-18     PIC S9(18).
           05 Z-DEC    PIC SV9(5).
           05 P-SGN    PIC S9(7)V99 COMP-3.
           05 P-UNS    PIC 9(4) COMP-3.
           05 P-18     PIC S9(18) COMP-3.
           05 P-DEC    PIC SV9(5) COMP-3.
           05 P-NOS    PIC 9(5)V99 COMP-6.
           05 B-4      PIC S9(4) COMP.
           05 B-9      PIC S9(7)V99 COMP.
           05 B-18     PIC S9(16)V99 COMP.
           05 B-U9     PIC 9(9) COMP.
           05 N-2      PIC S9(4) COMP-5.
           05 N-4      PIC S9(9) COMP-5.
           05 N-U4     PIC 9(9) COMP-5.
           05 F-1      COMP-1.
           05 F-2      COMP-2.
       WORKING-STORAGE SECTION.
       01  W-SMALL     PIC S9(5)V99.
       01  W-BIG       PIC S9(18).
       01  W-FRAC      PIC SV9(5).
       01  W-REC       PIC 9.
       PROCEDURE DIVISION.
           OPEN OUTPUT TYPES-FILE
           MOVE 1 TO W-REC
           MOVE 123.45 TO W-SMALL
           MOVE 123456789012345678 TO W-BIG
           MOVE .12345 TO W-FRAC
           PERFORM WRITE-ONE
           MOVE 2 TO W-REC
           MOVE -98765.43 TO W-SMALL
           MOVE -999999999999999999 TO W-BIG
           MOVE -.00001 TO W-FRAC
           PERFORM WRITE-ONE
           MOVE 3 TO W-REC
           MOVE 0 TO W-SMALL
           MOVE 0 TO W-BIG
           MOVE 0 TO W-FRAC
           PERFORM WRITE-ONE
           MOVE 4 TO W-REC
           MOVE 99999.99 TO W-SMALL
           MOVE 999999999999999999 TO W-BIG
           MOVE .99999 TO W-FRAC
           PERFORM WRITE-ONE
           MOVE 5 TO W-REC
           MOVE -0.01 TO W-SMALL
           MOVE -1 TO W-BIG
           MOVE -.99999 TO W-FRAC
           PERFORM WRITE-ONE
           CLOSE TYPES-FILE
           STOP RUN.

       WRITE-ONE.
           MOVE W-SMALL TO Z-UNS Z-TRL Z-LEAD Z-LSEP Z-TSEP
           MOVE W-SMALL TO P-SGN P-UNS P-NOS B-4 B-9 N-2 N-4 N-U4
           MOVE W-BIG TO Z-18 P-18 B-18 B-U9
           MOVE W-FRAC TO Z-DEC P-DEC
           COMPUTE F-1 = W-SMALL
           COMPUTE F-2 = W-SMALL
           WRITE TYPES-REC
           DISPLAY W-REC " Z-UNS " Z-UNS
           DISPLAY W-REC " Z-TRL " Z-TRL
           DISPLAY W-REC " Z-LEAD " Z-LEAD
           DISPLAY W-REC " Z-LSEP " Z-LSEP
           DISPLAY W-REC " Z-TSEP " Z-TSEP
           DISPLAY W-REC " Z-18 " Z-18
           DISPLAY W-REC " Z-DEC " Z-DEC
           DISPLAY W-REC " P-SGN " P-SGN
           DISPLAY W-REC " P-UNS " P-UNS
           DISPLAY W-REC " P-18 " P-18
           DISPLAY W-REC " P-DEC " P-DEC
           DISPLAY W-REC " P-NOS " P-NOS
           DISPLAY W-REC " B-4 " B-4
           DISPLAY W-REC " B-9 " B-9
           DISPLAY W-REC " B-18 " B-18
           DISPLAY W-REC " B-U9 " B-U9
           DISPLAY W-REC " N-2 " N-2
           DISPLAY W-REC " N-4 " N-4
           DISPLAY W-REC " N-U4 " N-U4
           DISPLAY W-REC " F-1 " F-1
           DISPLAY W-REC " F-2 " F-2.
