-- Demo projects: fourteen in Harbourview (the finance seed's two, which its campaigns pay
-- towards, and twelve more) of several types and statuses, one inactive, with a cover and a few
-- gallery pictures each, budgets, likes and comments; two in Northfield. The pictures live in
-- the public `projects` bucket under projects/<association>/cover/ and .../gallery/; their bytes
-- (PNG pictures of our own making) are written by the seed's storage step. Ids are fixed and
-- rows only created when missing.

do $$
declare
  base text := coalesce(nullif(current_setting('kelmar.demo_base_url', true), ''),
                        'http://127.0.0.1');
  harbour uuid := 'd0000000-0000-4000-8000-000000000001';
  p record;
  project uuid;
  cover text;
  gallery jsonb;
  picture text;
  g int;
begin
  for p in
    select * from (values
      (1, harbour, 'd0000000-0000-4000-8000-000000000101', 'Community garden',
       'community_garden', 'ongoing', 1500.00, 45, 'Behind the community hall', 0, true, 3),
      (2, harbour, 'd0000000-0000-4000-8000-000000000101', 'Playground repairs',
       'infrastructure', 'planning', 5000.00, 0, 'Harbour park', 0, true, 2),
      (3, harbour, 'd0000000-0000-4000-8000-000000000103', 'Coding club for teens',
       'tech_education', 'ongoing', 2400.00, 60, 'Library annex', 3, true, 2),
      (4, harbour, 'd0000000-0000-4000-8000-000000000103', 'Health fair',
       'health_awareness', 'completed', 800.00, 100, 'Town square', 12, true, 3),
      (5, harbour, 'd0000000-0000-4000-8000-000000000101', 'Beach clean-up',
       'environmental', 'ongoing', 350.00, 70, 'North beach', 20, true, 1),
      (6, harbour, 'd0000000-0000-4000-8000-000000000103', 'Reading circle',
       'education', 'planning', null, 10, null, 28, true, 0),
      (7, harbour, 'd0000000-0000-4000-8000-000000000101', 'Winter fundraiser gala',
       'fundraising', 'on_hold', 12000.00, 25, 'Harbour hotel', 35, true, 2),
      (8, harbour, 'd0000000-0000-4000-8000-000000000103', 'Food bank shelves',
       'social_welfare', 'ongoing', 1250.50, 55, 'Community hall', 41, true, 2),
      (9, harbour, 'd0000000-0000-4000-8000-000000000101', 'Youth football league',
       'sports', 'ongoing', 3000.00, 80, 'Harbour stadium', 50, true, 3),
      (10, harbour, 'd0000000-0000-4000-8000-000000000103', 'Mural on the seawall',
       'arts_culture', 'completed', 2200.00, 100, 'Seawall', 60, true, 2),
      (11, harbour, 'd0000000-0000-4000-8000-000000000101', 'Bus shelter benches',
       'infrastructure', 'cancelled', 900.00, 0, null, 75, true, 1),
      (12, harbour, 'd0000000-0000-4000-8000-000000000103', 'Neighbourhood directory',
       'other', 'ongoing', null, 30, null, 90, true, 0),
      (13, harbour, 'd0000000-0000-4000-8000-000000000101', 'Tree planting weekend',
       'environmental', 'planning', 2000000.00, 5, 'Hill road', 110, true, 1),
      (14, harbour, 'd0000000-0000-4000-8000-000000000103', 'Old newsletter archive',
       'other', 'completed', null, 100, null, 200, false, 0),
      (15, 'd0000000-0000-4000-8000-000000000002'::uuid, 'd0000000-0000-4000-8000-000000000201',
       'Alumni scholarship', 'education', 'ongoing', 10000.00, 40, null, 5, true, 1),
      (16, 'd0000000-0000-4000-8000-000000000002'::uuid, 'd0000000-0000-4000-8000-000000000201',
       'Reunion weekend', 'arts_culture', 'planning', 4000.00, 0, 'Campus', 15, true, 0)
    ) as t(n, association_id, uploaded_by, project_name, project_type, status, budget,
           completion, location, age_days, is_active, pictures)
  loop
    project := case p.n when 1 then 'd0000000-0000-4000-8000-00000000f801'::uuid
                        when 2 then 'd0000000-0000-4000-8000-00000000f802'::uuid
                        else ('d0000000-0000-4000-8000-0000000e' || lpad(p.n::text, 4, '0'))::uuid
               end;
    cover := 'projects/' || p.association_id || '/cover/' || (1735689600000 + p.n * 1000)::text
             || '.png';
    insert into storage.objects (id, bucket_id, name, owner, metadata)
    values (('d0000000-0000-4000-8000-0000000f' || lpad((p.n * 10)::text, 4, '0'))::uuid,
            'projects', cover, p.uploaded_by::uuid, '{}'::jsonb)
    on conflict do nothing;
    gallery := '[]'::jsonb;
    for g in 1 .. p.pictures loop
      picture := 'projects/' || p.association_id || '/gallery/'
                 || (1735689600000 + p.n * 1000 + g)::text || '-' || (g - 1)::text || '.png';
      insert into storage.objects (id, bucket_id, name, owner, metadata)
      values (('d0000000-0000-4000-8000-0000000f' || lpad((p.n * 10 + g)::text, 4, '0'))::uuid,
              'projects', picture, p.uploaded_by::uuid, '{}'::jsonb)
      on conflict do nothing;
      gallery := gallery || jsonb_build_object(
        'url', base || '/storage/v1/object/public/projects/' || picture, 'path', picture,
        'name', 'picture-' || g || '.png');
    end loop;
    insert into public.projects (id, association_id, uploaded_by, project_name, project_type,
                                 description, location, start_date, end_date, status,
                                 cover_image_url, cover_image_path, images, budget,
                                 completion_percentage, volunteers_count, is_active, created_at)
    values (project, p.association_id, p.uploaded_by::uuid, p.project_name, p.project_type,
            p.project_name || ': a project of the demo association.', p.location,
            current_date - p.age_days, current_date + 90 - p.age_days, p.status,
            base || '/storage/v1/object/public/projects/' || cover, cover, gallery, p.budget,
            p.completion, p.n % 7, p.is_active, now() - make_interval(days => p.age_days))
    on conflict (id) do update
      set cover_image_url = excluded.cover_image_url,
          cover_image_path = excluded.cover_image_path, images = excluded.images,
          location = excluded.location, completion_percentage = excluded.completion_percentage
      where public.projects.cover_image_path is null;
  end loop;

  -- Likes and comments on the demo association's projects.
  insert into public.project_likes (project_id, user_id)
  select pr.id, u.id
    from public.projects pr
    join public.users u on u.association_id = pr.association_id and u.is_active
   where pr.association_id = harbour and pr.is_active
     and (abs(hashtext(pr.id::text || u.id::text)) % 3) <> 0
  on conflict do nothing;
  insert into public.project_comments (id, project_id, user_id, comment, created_at)
  values
    ('d0000000-0000-4000-8000-0000000ec001', 'd0000000-0000-4000-8000-00000000f801',
     'd0000000-0000-4000-8000-000000000104', 'The tomatoes are coming along nicely!',
     now() - interval '2 days'),
    ('d0000000-0000-4000-8000-0000000ec002', 'd0000000-0000-4000-8000-00000000f801',
     'd0000000-0000-4000-8000-000000000102', 'I can bring compost on Saturday.',
     now() - interval '1 day'),
    ('d0000000-0000-4000-8000-0000000ec003', 'd0000000-0000-4000-8000-0000000e0003',
     'd0000000-0000-4000-8000-000000000101', 'Great turnout at the first session.',
     now() - interval '5 hours'),
    ('d0000000-0000-4000-8000-0000000ec004', 'd0000000-0000-4000-8000-0000000e0015',
     'd0000000-0000-4000-8000-000000000201', 'Applications open next month.',
     now() - interval '3 days')
  on conflict do nothing;
  insert into public.project_comment_likes (comment_id, user_id)
  values ('d0000000-0000-4000-8000-0000000ec001', 'd0000000-0000-4000-8000-000000000101'),
         ('d0000000-0000-4000-8000-0000000ec001', 'd0000000-0000-4000-8000-000000000103')
  on conflict do nothing;

  -- Payers towards the garden, this month, each with the approved payment behind the paid
  -- invoice, so that its contributor count and what it raised show (the receipts and ledger
  -- postings come with every other payment's in demo_reports_books.sql).
  insert into public.member_invoices (id, association_id, member_id, contribution_campaign_id,
                                      title, invoice_kind, amount, currency, due_date, status,
                                      payment_method, paid_at, notes)
  values
    ('d0000000-0000-4000-8000-0000000ea001', harbour, 'd0000000-0000-4000-8000-000000000104',
     'd0000000-0000-4000-8000-00000000f901', 'Community garden', 'contribution', 25, 'USD',
     now() - interval '10 days', 'paid', 'cash',
     greatest(date_trunc('month', now()), now() - interval '4 hours'),
     'Project contribution invoice'),
    ('d0000000-0000-4000-8000-0000000ea002', harbour, 'd0000000-0000-4000-8000-000000000103',
     'd0000000-0000-4000-8000-00000000f901', 'Community garden', 'contribution', 40, 'USD',
     now() - interval '8 days', 'paid', 'bank_transfer',
     greatest(date_trunc('month', now()), now() - interval '6 hours'),
     'Project contribution invoice')
  on conflict do nothing;
  insert into public.member_payments (id, association_id, member_id, invoice_id, payment_number,
                                      gateway_provider, payment_method, status, gross_amount,
                                      platform_fee, gateway_fee, net_amount_to_association,
                                      currency, submitted_at, approved_at, paid_at, reviewer_id,
                                      fee_status, settlement_status)
  select ('d0000000-0000-4000-8000-0000000eb00' || right(i.id::text, 1))::uuid, harbour,
         i.member_id, i.id, 'x', 'manual', i.payment_method, 'approved', i.amount,
         round(i.amount * 0.015, 2), 0, i.amount - round(i.amount * 0.015, 2), 'USD',
         i.paid_at - interval '1 hour', i.paid_at, i.paid_at,
         'd0000000-0000-4000-8000-000000000102', 'accrued', 'not_applicable'
  from public.member_invoices i
  where i.id in ('d0000000-0000-4000-8000-0000000ea001', 'd0000000-0000-4000-8000-0000000ea002')
  on conflict do nothing;

  -- A data folder's first start knows no port yet; a later start fills it in.
  if base ~ ':[0-9]+$' then
    update public.projects
       set cover_image_url = base || substr(cover_image_url, length('http://127.0.0.1') + 1),
           images = replace(images::text, '"http://127.0.0.1/storage/',
                            '"' || base || '/storage/')::jsonb
     where cover_image_url like 'http://127.0.0.1/storage/%';
  end if;
end
$$;
