-- Demo documents: about 25 of every type in Harbourview, uploaded by its administrator,
-- secretary and treasurer (one inactive), and two in Northfield. Each row has its object in the
-- private `documents` bucket under documents/<association>/<stamp>-<name>; the bytes (PDF, PNG
-- and text of our own making) are written by the seed's storage step, which also fills the
-- sizes. Ids are fixed and rows only created when missing.

do $$
declare
  base text := coalesce(nullif(current_setting('kelmar.demo_base_url', true), ''),
                        'http://127.0.0.1');
  d record;
  object_name text;
begin
  for d in
    select * from (values
      (1, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000103',
       'meeting_minutes', 'March board meeting minutes', 'Monthly board meeting.',
       'march-board-minutes.pdf', 2, true),
      (2, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000103',
       'meeting_minutes', 'February board meeting minutes', null, 'february-board-minutes.pdf', 30,
       true),
      (3, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000103',
       'meeting_minutes', 'Annual general meeting 2025', 'Elections and the yearly report.',
       'agm-2025-minutes.pdf', 60, true),
      (4, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000101',
       'meeting_minutes', 'Parks committee minutes', null, 'parks-committee.txt', 75, true),
      (5, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000103',
       'meeting_minutes', 'January board meeting minutes', null, 'january-board-minutes.pdf', 90,
       true),
      (6, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000103',
       'meeting_minutes', 'Draft minutes (withdrawn)', 'Replaced by the approved version.',
       'draft-minutes.pdf', 95, false),
      (7, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000101',
       'membership_handbook', 'Member handbook 2025', 'Rights, duties and benefits.',
       'member-handbook-2025.pdf', 5, true),
      (8, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000101',
       'membership_handbook', 'Code of conduct', null, 'code-of-conduct.pdf', 40, true),
      (9, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000103',
       'membership_handbook', 'Volunteer guide', null, 'volunteer-guide.txt', 80, true),
      (10, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000101',
       'membership_handbook', 'New member welcome pack', null, 'welcome-pack.pdf', 120, true),
      (11, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000101',
       'project', 'Community garden plan', 'Beds, paths and the tool shed.',
       'community-garden-plan.png', 8, true),
      (12, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000103',
       'project', 'Playground renovation proposal', null, 'playground-proposal.pdf', 45, true),
      (13, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000101',
       'project', 'Street lights survey', null, 'street-lights-survey.txt', 100, true),
      (14, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000102',
       'financial_report', 'Q1 financial statement', 'Income and spending, January to March.',
       'q1-statement.pdf', 3, true),
      (15, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000102',
       'financial_report', 'Budget 2025', null, 'budget-2025.pdf', 50, true),
      (16, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000102',
       'financial_report', 'Audit report 2024', null, 'audit-report-2024.pdf', 110, true),
      (17, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000101',
       'bylaws', 'Association bylaws', 'As amended at the 2024 general meeting.', 'bylaws.pdf',
       12, true),
      (18, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000103',
       'bylaws', 'Constitution', null, 'constitution.pdf', 200, true),
      (19, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000103',
       'bylaws', 'Amendment: quorum rules', null, 'quorum-amendment.txt', 65, true),
      (20, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000101',
       'strategic_plan', 'Strategic plan 2025-2028', 'Goals for the next three years.',
       'strategic-plan.pdf', 15, true),
      (21, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000101',
       'strategic_plan', 'Roadmap overview', null, 'roadmap.png', 55, true),
      (22, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000102',
       'strategic_plan', 'Fundraising action plan', null, 'fundraising-plan.pdf', 85, true),
      (23, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000103',
       'other', 'Contact list of local services', null, 'local-services.txt', 20, true),
      (24, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000101',
       'other', 'District map', null, 'district-map.png', 70, true),
      (25, 'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000102',
       'other', 'Event checklist', null, 'event-checklist.pdf', 130, true),
      (26, 'd0000000-0000-4000-8000-000000000002', 'd0000000-0000-4000-8000-000000000201',
       'meeting_minutes', 'Alumni council minutes', null, 'alumni-council-minutes.pdf', 10, true),
      (27, 'd0000000-0000-4000-8000-000000000002', 'd0000000-0000-4000-8000-000000000201',
       'bylaws', 'Alumni association statutes', null, 'alumni-statutes.pdf', 300, true)
    ) as t(n, association_id, uploaded_by, document_type, title, description, file_name,
           age_days, is_active)
  loop
    object_name := 'documents/' || d.association_id || '/' || (1735689600000 + d.n)::text || '-'
                   || d.file_name;
    insert into storage.objects (id, bucket_id, name, owner, metadata)
    values (('d0000000-0000-4000-8000-0000000d' || lpad(d.n::text, 4, '0'))::uuid, 'documents',
            object_name, d.uploaded_by::uuid, '{}'::jsonb)
    on conflict do nothing;
    insert into public.documents (id, association_id, uploaded_by, document_type, title,
                                  description, file_name, file_size, file_url, file_extension,
                                  mime_type, downloads_count, is_active, created_at)
    values (('d0000000-0000-4000-8000-0000000c' || lpad(d.n::text, 4, '0'))::uuid,
            d.association_id::uuid, d.uploaded_by::uuid, d.document_type, d.title, d.description,
            d.file_name, 0, base || '/storage/v1/object/public/documents/' || object_name,
            lower(split_part(d.file_name, '.', 2)),
            case lower(split_part(d.file_name, '.', 2))
              when 'pdf' then 'application/pdf' when 'png' then 'image/png'
              else 'application/octet-stream' end,
            (d.n * 7) % 23, d.is_active, now() - make_interval(days => d.age_days))
    on conflict do nothing;
  end loop;
  -- A data folder's first start knows no port yet; a later start fills it in.
  if base ~ ':[0-9]+$' then
    update public.documents
       set file_url = base || substr(file_url, length('http://127.0.0.1') + 1)
     where id::text like 'd0000000-0000-4000-8000-0000000c%'
       and file_url like 'http://127.0.0.1/storage/%';
  end if;
end
$$;
